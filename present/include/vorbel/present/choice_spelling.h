// How the front ends and the bench spell a delimiter in text: the command
// line's word where it has one, else its codes.
#pragma once

#include <string>

#include "vorbel/engine/conversion_options.h"

namespace vorbel::present {

// "tab", "crlf", "none" for no line delimiter, else "58" or "13+9".
std::string DelimiterSpelling(DelimiterPair pair);

}  // namespace vorbel::present
