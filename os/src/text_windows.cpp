/*
 * Converts between UTF-16 and bytes with two helpers that first ask for the length, then fill a
 * string of that size. The other functions choose the code page and flags. Both helpers return
 * empty for empty text and for failure alike, so the strict variant handles empty text beforehand.
 */
#include "vorbel/os/text.h"
#include "vorbel/os/windows_api.h"

namespace vorbel::os {
namespace {

// Empty for empty text and when the bytes do not convert.
std::wstring WideFrom(UINT codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The size is passed, so no terminating null is needed or counted: the UTF-8 bytes C3 A9 give
  // wide = 1.
  const int wide = ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(codePage, flags, text.data(), size, result.data(), wide);
  return result;
}

std::string BytesFrom(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes =
      ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string result(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), size, result.data(), bytes, nullptr, nullptr);
  return result;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) { return WideFrom(CP_UTF8, 0, text); }

std::optional<std::wstring> WideFromStrictUtf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  // The flag makes one malformed sequence fail the whole call, so an empty result here means
  // failure, not empty text.
  std::wstring wide = WideFrom(CP_UTF8, MB_ERR_INVALID_CHARS, text);
  if (wide.empty()) return std::nullopt;
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) { return BytesFrom(CP_UTF8, text); }

std::wstring WideFromCodePage(std::string_view text) { return WideFrom(CP_ACP, 0, text); }

std::string CodePageFromWide(std::wstring_view text) { return BytesFrom(CP_ACP, text); }

}  // namespace vorbel::os
