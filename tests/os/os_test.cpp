// The platform layer against the system it wraps: texts across the UTF-16
// edge, the system's error texts, and which names reach one file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "vorbel/os/error_text.h"
#include "vorbel/os/file_identity.h"
#include "vorbel/os/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorbel::os {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

// The rows of valid UTF-8 must come out the same from the lenient and the strict reader, and go
// back to the same bytes. The malformed texts below are where the two readers part.
TEST(Text, Utf8AndUtf16BothWays) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  // The length changes across the edge: the euro sign's three bytes become one UTF-16 unit, while
  // the last row's four bytes become two.
  const Case cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"\xE2\x82\xAC 5", L"\u20AC 5"},
      // Beyond the first plane: a surrogate pair.
      {"\xF0\x9D\x84\x9E", L"\xD834\xDD1E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(WideFromStrictUtf8(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8) << c.utf8;
  }
  // A cut sequence and a lone continuation byte are no UTF-8.
  for (const char* const bad : {"a\xC3", "\x80z", "\xED\xA0\x80"}) {
    // The strict reader refuses the whole text, the lenient one leaves U+FFFD in it. The third
    // text spells the surrogate D800 in three bytes, which UTF-8 does not allow.
    EXPECT_EQ(WideFromStrictUtf8(bad), std::nullopt) << bad;
    EXPECT_NE(WideFromUtf8(bad).find(L'\uFFFD'), std::wstring::npos) << bad;
  }
}

TEST(ErrorText, WindowsOwnTextWithoutItsLineBreak) {
  const std::string text = ErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), ' ');
  // A code without a system text is given as its number in unsigned decimal: 0x2000FFFF is
  // 536870912 + 65535.
  EXPECT_EQ(ErrorText(0x2000FFFF), "System error 536936447.");
  ::SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(LastErrorText(), ErrorText(ERROR_ACCESS_DENIED));
}

#else

TEST(ErrorText, TheSystemsOwnText) {
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
  errno = ENOSPC;
  EXPECT_EQ(LastErrorText(), "No space left on device");
}

#endif

class FileIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the folder keeps tests apart, and the removal clears what an interrupted
    // run left.
    folder_ = fs::temp_directory_path() /
              ("vorbel-os-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "sub");
    // The temporary stream closes at the end of its statement, so the files are complete before
    // the test starts.
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder_ / name) << name;
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(FileIdentityTest, EveryNameOfOneFileAndNoOther) {
  const fs::path a = folder_ / "a.txt";
  const std::optional<FileIdentity> identity = IdentityOf(a);
  // Without a value here, the comparisons below could pass as nullopt against nullopt.
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(IdentityOf(folder_ / "sub" / ".." / "a.txt"), identity);
  EXPECT_NE(IdentityOf(folder_ / "b.txt"), identity);
  EXPECT_EQ(IdentityOf(folder_ / "missing.txt"), std::nullopt);
  EXPECT_TRUE(SameFile(a, folder_ / "sub" / ".." / "a.txt"));
  EXPECT_FALSE(SameFile(a, folder_ / "b.txt"));
  EXPECT_FALSE(SameFile(a, folder_ / "missing.txt"));
  // Where the file system makes no hard links, the error code skips this last check instead of
  // throwing.
  std::error_code error;
  fs::create_hard_link(a, folder_ / "link.txt", error);
  if (!error) {
    EXPECT_TRUE(SameFile(a, folder_ / "link.txt"));
  }
}

}  // namespace
}  // namespace vorbel::os
