// The registry store against the real registry API (Wine's, in CI): where
// the values land, of which type, and how missing and foreign values read.
#include "vorbel/win32/registry_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorbel/os/windows_api.h"

namespace vorbel::win32 {
namespace {

// A key of the test's own beside the real one, removed before and after.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // The store and the raw helpers below share this one path, so they look at the same values. It
  // is a sibling of the real key, not a parent, so deleting the tree leaves the user's own choices
  // alone.
  const std::wstring path_ = L"Software\\VORBEL\\VORBEL-registry-store-test";

  // The result is ignored: usually there is no such key yet, and the call then reports an error.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }

  // Writes past the store, so the test picks the type and the exact size. The size counts bytes,
  // and a terminator is stored only if the caller counted it in.
  void SetRaw(const std::wstring& section, const std::wstring& name, DWORD type, const void* data,
              DWORD bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (path_ + L"\\" + section).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // EXPECT rather than ASSERT, so that a failed write still reaches the close below.
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The value as the registry holds it: type and raw characters.
  std::pair<DWORD, std::wstring> Raw(const std::wstring& section, const std::wstring& name) {
    DWORD type = 0;
    DWORD bytes = 0;
    const std::wstring sectionPath = path_ + L"\\" + section;
    // With no buffer this call asks for type and size alone. RRF_NOEXPAND keeps a REG_EXPAND_SZ
    // value under its own type with its %names% untouched.
    if (RegGetValueW(HKEY_CURRENT_USER, sectionPath.c_str(), name.c_str(),
                     RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes) != ERROR_SUCCESS) {
      return {REG_NONE, L"<missing>"};
    }
    // The division rounds down, so the extra character also covers an odd byte count: 3 bytes give
    // room for 2 characters.
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
    RegGetValueW(HKEY_CURRENT_USER, sectionPath.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                 &type, data.data(), &bytes);
    // The byte count includes a stored terminator, which the loop below strips: "2" comes back as
    // 4 bytes, 2 characters, and ends as one.
    std::wstring text(data.data(), bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return {type, text};
  }
};

TEST(RegistryStorePlace, IsWhereQSettingsKeepsTheSameChoices) {
  EXPECT_EQ(RegistryStore().KeyPath(), L"Software\\VORBEL\\VORBEL");
}

TEST_F(RegistryStoreTest, MissingApplicationKeySectionOrValueReadsAsMissing) {
  RegistryStore store(path_);
  // Nothing exists under the test's path yet. The write that follows must create the key and the
  // section itself; after it, first the value and then the section is what is missing.
  EXPECT_EQ(store.Read(L"FileName", L"From"), std::nullopt);
  ASSERT_TRUE(store.Write(L"FileName", L"To", L"x"));
  EXPECT_EQ(store.Read(L"FileName", L"From"), std::nullopt);
  EXPECT_EQ(store.Read(L"InFile", L"To"), std::nullopt);
}

TEST_F(RegistryStoreTest, TextsComeBackExactlyAndLandAsRegSzUnderTheirSection) {
  RegistryStore store(path_);
  // The emoji takes two UTF-16 units, and the last text is 40000 bytes without its terminator, so
  // a short fixed buffer would fail here.
  const std::wstring texts[] = {
      L"",
      L"  C:\\Data\\report.txt  ",
      L"R\u00e9sum\u00e9 \u2013 M\u00e4rz \u03a9\u0416\u4e2d \U0001F600.txt",
      L"F1=Orrin Vask, F2<=10, F3<>New York",
      std::wstring(20000, L'x'),
  };
  for (const std::wstring& text : texts) {
    ASSERT_TRUE(store.Write(L"OutFile", L"ColToRemove", text));
    EXPECT_EQ(store.Read(L"OutFile", L"ColToRemove"), text);
    // Read alone could hide a change that Write makes and Read undoes; the raw look shows what
    // other programs would find.
    const auto [type, raw] = Raw(L"OutFile", L"ColToRemove");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw, text);
  }
  // An empty text is present: it does not read as missing.
  ASSERT_TRUE(store.Write(L"FileName", L"From", L""));
  // An empty optional never equals a string, so a result of "missing" would fail this check.
  EXPECT_EQ(store.Read(L"FileName", L"From"), std::wstring());
}

TEST_F(RegistryStoreTest, SameKeyInTwoSectionsIsTwoEntries) {
  RegistryStore store(path_);
  // Both writes come before either read: if the sections shared an entry, the first read would
  // give "1".
  ASSERT_TRUE(store.Write(L"InFile", L"LineDelimiter", L"3"));
  ASSERT_TRUE(store.Write(L"OutFile", L"LineDelimiter", L"1"));
  EXPECT_EQ(store.Read(L"InFile", L"LineDelimiter"), L"3");
  EXPECT_EQ(store.Read(L"OutFile", L"LineDelimiter"), L"1");
}

TEST_F(RegistryStoreTest, ValuesOfAnotherTypeReadAsMissingAndAreReplacedByText) {
  const DWORD number = 4;
  SetRaw(L"InFile", L"FieldDelimiter", REG_DWORD, &number, sizeof number);
  const wchar_t expandable[] = L"%TEMP%\\a.txt";
  SetRaw(L"FileName", L"From", REG_EXPAND_SZ, expandable, sizeof expandable);
  // Five characters are stored: a, null, b, null, and the literal's own null, which closes the
  // list.
  const wchar_t lines[] = L"a\0b\0";
  SetRaw(L"OutFile", L"ColToRemove", REG_MULTI_SZ, lines, sizeof lines);
  // These are the bytes of the UTF-16 text "4", so the value's type is what tells it from a text.
  const unsigned char bytes[] = {'4', 0};
  SetRaw(L"OutFile", L"ForceDQ", REG_BINARY, bytes, sizeof bytes);

  RegistryStore store(path_);
  EXPECT_EQ(store.Read(L"InFile", L"FieldDelimiter"), std::nullopt);
  EXPECT_EQ(store.Read(L"FileName", L"From"), std::nullopt);
  EXPECT_EQ(store.Read(L"OutFile", L"ColToRemove"), std::nullopt);
  EXPECT_EQ(store.Read(L"OutFile", L"ForceDQ"), std::nullopt);

  ASSERT_TRUE(store.Write(L"InFile", L"FieldDelimiter", L"2"));
  // Comparing the pair proves that the write replaced the type as well as the data.
  EXPECT_EQ(Raw(L"InFile", L"FieldDelimiter"), std::make_pair(DWORD{REG_SZ}, std::wstring(L"2")));
}

TEST_F(RegistryStoreTest, TextWrittenByAnotherToolWithoutTerminatorReadsTheSame) {
  // A braced array has no terminator, so exactly 4 bytes are stored. Read must neither drop the
  // "2" nor run past it.
  const wchar_t text[] = {L'1', L'2'};
  SetRaw(L"InFile", L"FieldPerLine", REG_SZ, text, sizeof text);
  EXPECT_EQ(RegistryStore(path_).Read(L"InFile", L"FieldPerLine"), L"12");
}

TEST_F(RegistryStoreTest, LeadingAtSignIsSpelledAsQSettingsSpellsIt) {
  RegistryStore store(path_);
  ASSERT_TRUE(store.Write(L"OutFile", L"LineToRemove", L"@1..3"));
  // One "@" is added in front on writing and taken off again on reading.
  EXPECT_EQ(Raw(L"OutFile", L"LineToRemove").second, L"@@1..3");
  EXPECT_EQ(store.Read(L"OutFile", L"LineToRemove"), L"@1..3");
  // If Read took off an "@" that Write had not added, this text would come back as "@".
  ASSERT_TRUE(store.Write(L"OutFile", L"LineToRemove", L"@@"));
  EXPECT_EQ(store.Read(L"OutFile", L"LineToRemove"), L"@@");
  // A single "@" that QSettings did not write stays as it is.
  const wchar_t single[] = L"@x";
  SetRaw(L"OutFile", L"ColToRemove", REG_SZ, single, sizeof single);
  EXPECT_EQ(store.Read(L"OutFile", L"ColToRemove"), L"@x");
}

}  // namespace
}  // namespace vorbel::win32
