/*
 * Converts between UTF-8, wide text and the code page through the os functions.
 */
#include "vorbel/win32/text.h"

#include "vorbel/os/text.h"

namespace vorbel::win32 {

std::wstring WideFromUtf8(std::string_view text) { return os::WideFromUtf8(text); }

std::string Utf8FromWide(std::wstring_view text) { return os::Utf8FromWide(text); }

std::string CodePageFromUtf8(std::string_view text) {
  return os::CodePageFromWide(os::WideFromUtf8(text));
}

// Strict UTF-8 comes back unchanged; other bytes are read in the code page.
std::string Utf8FromMessage(std::string_view bytes) {
  if (os::WideFromStrictUtf8(bytes)) return std::string(bytes);
  return os::Utf8FromWide(os::WideFromCodePage(bytes));
}

}  // namespace vorbel::win32
