// The system's own text for an error code, as the messages show it after a
// file's name: "No space left on device".
#pragma once

#include <string>

namespace vorbel::os {

#ifdef _WIN32
using ErrorCode = unsigned long;  // GetLastError's
#else
using ErrorCode = int;  // errno's
#endif

// Without the line break that ends a Windows message; a code without a
// text gives "System error N.".
std::string ErrorText(ErrorCode code);
// The text of the calling thread's last error (errno, GetLastError).
std::string LastErrorText();

}  // namespace vorbel::os
