// Turns the column text and the line text into RemovalRules, or refuses them
// with a message naming the first bad item.
//
// Choices beyond the plain rules:
// - a 102nd column item or line-range item is refused like a bad item of its
//   text ("Invalid column number (...)", "Invalid line number (...)"), as a
//   102nd field filter is;
// - a number whose rounded value does not fit in 32 bits makes its item
//   invalid;
// - a field filter number above 32767 is refused with
//   "Invalid field filter number (...)";
// - texts of any length are parsed; nothing is cut at 32767 characters.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "vorbel/removal_rules.h"

namespace vorbel {

struct RemovalRefusal {
  std::string message;
  friend bool operator==(const RemovalRefusal&, const RemovalRefusal&) = default;
};

using ParseResult = std::variant<RemovalRules, RemovalRefusal>;

ParseResult ParseRemovalTexts(std::string_view columnText, std::string_view lineText);

}  // namespace vorbel
