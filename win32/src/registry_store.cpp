#include "vorbel/win32/registry_store.h"

#include <utility>

#include "vorbel/os/windows_api.h"

namespace vorbel::win32 {

namespace {

// REG_SZ alone: without RRF_NOEXPAND a REG_EXPAND_SZ would pass as a text,
// with its variables filled in.
constexpr DWORD kTextOnly = RRF_RT_REG_SZ | RRF_NOEXPAND;

std::wstring SectionPath(const std::wstring& keyPath, std::wstring_view section) {
  std::wstring path = keyPath;
  path += L'\\';
  path += section;
  return path;
}

// Closes the key on every way out.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // Use it once per object: a second handle would overwrite the first, which would then never be
  // closed.
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

RegistryStore::RegistryStore(std::wstring keyPath) : keyPath_(std::move(keyPath)) {}

// Gives nullopt when the key or value is missing, is not plain text, or outgrew the buffer on all
// four attempts.
std::optional<std::wstring> RegistryStore::Read(std::wstring_view section,
                                                std::wstring_view key) const {
  OpenKey sectionKey;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SectionPath(keyPath_, section).c_str(), 0, KEY_QUERY_VALUE,
                    sectionKey.Out()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::wstring name(key);
  // The value may grow between asking its size and reading it; ask again then.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD bytes = 0;
    LSTATUS status =
        RegGetValueW(sectionKey.Get(), nullptr, name.c_str(), kTextOnly, nullptr, nullptr, &bytes);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // For "ab" the size is 6 bytes with the terminator, so 4 characters are set aside and 8 bytes
    // offered.
    std::wstring stored(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(stored.size() * sizeof(wchar_t));
    status = RegGetValueW(sectionKey.Get(), nullptr, name.c_str(), kTextOnly, nullptr,
                          stored.data(), &bytes);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    // RegGetValueW ends the text with one terminator of its own; a text
    // stored without one reads the same.
    stored.resize(bytes / sizeof(wchar_t));
    while (!stored.empty() && stored.back() == L'\0') stored.pop_back();
    return TextFromStored(stored);
  }
  return std::nullopt;
}

bool RegistryStore::Write(std::wstring_view section, std::wstring_view key,
                          std::wstring_view text) {
  OpenKey sectionKey;
  // Opens the section's key, or creates it when it does not exist yet.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(keyPath_, section).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, sectionKey.Out(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring stored = StoredFromText(text);
  const std::wstring name(key);
  // The size is in bytes and includes the terminator: 6 for "ab".
  const auto bytes = static_cast<DWORD>((stored.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(sectionKey.Get(), name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(stored.c_str()), bytes) == ERROR_SUCCESS;
}

std::wstring StoredFromText(std::wstring_view text) {
  std::wstring stored;
  // "@x" is stored as "@@x".
  if (!text.empty() && text.front() == L'@') stored += L'@';
  stored += text;
  return stored;
}

std::wstring TextFromStored(std::wstring_view stored) {
  // A single "@" stays, so a stored "@x" that was never doubled reads as it stands.
  if (stored.size() >= 2 && stored[0] == L'@' && stored[1] == L'@') stored.remove_prefix(1);
  return std::wstring(stored);
}

}  // namespace vorbel::win32
