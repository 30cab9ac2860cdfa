// The texts of the Win32 view: UTF-8 inside the model, wide characters at
// the Windows API, and the single-byte code page where the engine compares
// field texts.
#pragma once

#include <string>
#include <string_view>

namespace vorbel::win32 {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// One byte per character of the system's single-byte code page (CP_ACP); a
// character the code page lacks becomes its default character.
std::string CodePageFromUtf8(std::string_view text);
// The engine's messages carry file names as UTF-8 and the user's removal
// items in the code page: well-formed UTF-8 is taken as such, anything else
// is read in the code page.
std::string Utf8FromMessage(std::string_view bytes);

}  // namespace vorbel::win32
