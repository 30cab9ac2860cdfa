// Text between UTF-8, which everything inside the program holds, and what
// the Windows API takes: UTF-16 (wide characters) or the system's
// single-byte code page. POSIX has no such edge; names and texts stay bytes.
#pragma once

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace vorbel::os {

// Bytes that are no UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// nullopt when the bytes are not well-formed UTF-8.
std::optional<std::wstring> WideFromStrictUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's code page (CP_ACP); a character it lacks becomes its
// default character.
std::wstring WideFromCodePage(std::string_view text);
std::string CodePageFromWide(std::wstring_view text);

}  // namespace vorbel::os

#endif
