#include <string_view>

#include "vorbel/os/error_text.h"
#include "vorbel/os/text.h"
#include "vorbel/os/windows_api.h"

namespace vorbel::os {

// Windows' own text for the error, unchanged but for the line break (and
// the blank before it) that ends every system message.
std::string ErrorText(ErrorCode code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer, buffer != nullptr ? length : 0);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  std::string description = Utf8FromWide(text);
  if (buffer != nullptr) ::LocalFree(buffer);
  if (description.empty()) description = "System error " + std::to_string(code) + ".";
  return description;
}

std::string LastErrorText() { return ErrorText(::GetLastError()); }

}  // namespace vorbel::os
