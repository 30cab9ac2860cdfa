#include "vorbel/win32/text.h"

#include "vorbel/windows_api.h"

namespace vorbel::win32 {

namespace {

std::wstring WideFrom(UINT codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), size, result.data(), wide);
  return result;
}

std::string BytesFrom(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string result(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, result.data(), bytes, nullptr, nullptr);
  return result;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) { return WideFrom(CP_UTF8, 0, text); }

std::string Utf8FromWide(std::wstring_view text) { return BytesFrom(CP_UTF8, text); }

std::string CodePageFromUtf8(std::string_view text) {
  return BytesFrom(CP_ACP, WideFromUtf8(text));
}

std::string Utf8FromMessage(std::string_view bytes) {
  if (bytes.empty() || !WideFrom(CP_UTF8, MB_ERR_INVALID_CHARS, bytes).empty()) {
    return std::string(bytes);
  }
  return Utf8FromWide(WideFrom(CP_ACP, 0, bytes));
}

}  // namespace vorbel::win32
