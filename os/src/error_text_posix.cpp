/*
 * Gives the C++ library's text for an errno value on POSIX systems.
 */
#include <cerrno>
#include <system_error>

#include "vorbel/os/error_text.h"

namespace vorbel::os {

std::string ErrorText(ErrorCode code) { return std::system_category().message(code); }

std::string LastErrorText() { return ErrorText(errno); }

}  // namespace vorbel::os
