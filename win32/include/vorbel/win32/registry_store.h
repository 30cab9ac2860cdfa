// The remembered choices in the registry, where the Qt build keeps them too:
// one key per section under the user's application key, one REG_SZ value
// per entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorbel::win32 {

// Under HKEY_CURRENT_USER: the place QSettings picks for the organisation
// and application "VORBEL", so a user can move between the two builds and
// keep the choices.
inline constexpr wchar_t kChoicesKeyPath[] = L"Software\\VORBEL\\VORBEL";

class RegistryStore {
 public:
  explicit RegistryStore(std::wstring keyPath = kChoicesKeyPath);

  // The stored text, or nullopt when the section key, the value, or the
  // whole application key is missing. A value of another type than REG_SZ
  // is no text of ours and reads as missing too.
  std::optional<std::wstring> Read(std::wstring_view section, std::wstring_view key) const;
  // Creates the keys on the way; false when the registry refused.
  bool Write(std::wstring_view section, std::wstring_view key, std::wstring_view text);

  const std::wstring& KeyPath() const { return keyPath_; }

 private:
  std::wstring keyPath_;
};

// QSettings writes a text that begins with "@" with a second "@" in front,
// and reads the pair back as one; keeping its spelling keeps the two builds'
// entries interchangeable.
std::wstring StoredFromText(std::wstring_view text);
std::wstring TextFromStored(std::wstring_view stored);

}  // namespace vorbel::win32
