// Turns the column text and the line text into RemovalRules, or refuses them
// with a message naming the first bad item.
//
// Choices beyond the plain rules:
// - a 102nd column item or line-range item that is itself valid is refused
//   with the limit ("At most 101 column items.", "At most 101 line items.");
//   a 102nd field filter is refused like a bad filter number;
// - a number whose rounded value does not fit in 32 bits makes its item
//   invalid;
// - a field filter number above 32767 is refused with
//   "Invalid field filter number (...)";
// - texts of any length are parsed; nothing is cut at 32767 characters.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "vorbel/engine/removal_rules.h"

namespace vorbel {

static_assert(kMaxRemovalEntries == 101, "the two texts below name the limit");
inline constexpr std::string_view kTooManyColumnItems = "At most 101 column items.";
inline constexpr std::string_view kTooManyLineItems = "At most 101 line items.";

struct RemovalRefusal {
  std::string message;
  friend bool operator==(const RemovalRefusal&, const RemovalRefusal&) = default;
};

using ParseResult = std::variant<RemovalRules, RemovalRefusal>;

ParseResult ParseRemovalTexts(std::string_view columnText, std::string_view lineText);

}  // namespace vorbel
