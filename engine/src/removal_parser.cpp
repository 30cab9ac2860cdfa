/*
 * Turns the column text and the line text into one RemovalRules, or into the refusal for the first
 * bad item. Both texts are cut at commas, and each item goes to a rule that checks it before
 * adding it to the shared rules. The line text also carries the field filters, told apart by a
 * leading F. The columns are read first, so a bad column item is reported even when the line text
 * is bad too. Rules filled before a refusal are dropped with it.
 */
#include "vorbel/engine/removal_parser.h"

#include <optional>

#include "vorbel/engine/conversion_options.h"

namespace vorbel {
namespace {

struct Bounds {
  std::int64_t first;
  std::int64_t last;
};

// "a..b" reads both sides, anything else reads one number for both bounds.
// A number that does not fit in 32 bits gives nullopt: the item is bad.
std::optional<Bounds> ReadBounds(std::string_view item) {
  // The first ".." splits the item: "3..7" gives 3 and 7, while "5" gives 5 and 5, so callers
  // handle ranges alone.
  const std::size_t dots = item.find("..");
  if (dots == std::string_view::npos) {
    const auto n = ReadNumberExact(item);
    if (!n) return std::nullopt;
    return Bounds{*n, *n};
  }
  const auto first = ReadNumberExact(item.substr(0, dots));
  const auto last = ReadNumberExact(item.substr(dots + 2));
  if (!first || !last) return std::nullopt;
  return Bounds{*first, *last};
}

// The head brings the opening parenthesis; the extra byte reserved is for the closing one.
std::string Message(std::string_view head, std::string_view item) {
  std::string message;
  message.reserve(head.size() + item.size() + 1);
  message.append(head).append(item).append(")");
  return message;
}

std::optional<RemovalRefusal> ParseColumnItem(std::string_view item, RemovalRules& rules) {
  const auto bounds = ReadBounds(item);
  // Columns count from 1 and cannot be counted from the end, so negative numbers are refused here
  // though lines accept them. A reversed range such as "7..3" is refused too, as it could match
  // nothing.
  if (!bounds || bounds->first < 1 || bounds->last < 1 || bounds->first > bounds->last) {
    return RemovalRefusal{Message("Invalid column number (", item)};
  }
  if (rules.columns.size() >= kMaxRemovalEntries)
    return RemovalRefusal{std::string(kTooManyColumnItems)};
  rules.columns.push_back({bounds->first, bounds->last});
  return std::nullopt;
}

std::optional<RemovalRefusal> ParseFilterItem(std::string_view item, RemovalRules& rules) {
  const auto refuseNumber = [&] {
    return RemovalRefusal{Message("Invalid field filter number (", item)};
  };
  if (rules.filters.size() >= kMaxRemovalEntries) return refuseNumber();

  // The caller has already seen the F, so the item has at least one character to cut off.
  std::string_view rest = item.substr(1);
  std::int32_t fieldNumber = 0;
  // The largest value this can reach is 32767 * 10 + 9 = 327679, so a long run of digits cannot
  // overflow the 32 bits. All digits are still consumed, which leaves rest at the operator.
  while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
    // Past 32767 the number can only be refused; stop growing it there.
    if (fieldNumber <= 32767) fieldNumber = fieldNumber * 10 + (rest.front() - '0');
    rest.remove_prefix(1);
  }
  // Zero also stands for no digits at all, as in "F=x". The upper bound is what lets the number
  // fit the int16_t it is cast to below.
  if (fieldNumber == 0 || fieldNumber > 32767) return refuseNumber();

  Comparison comparison;
  // The two-character operators must be tested first: otherwise "<=5" would be read as Less with
  // the value "=5".
  if (rest.starts_with("<=")) {
    comparison = Comparison::LessOrEqual;
    rest.remove_prefix(2);
  } else if (rest.starts_with("<>")) {
    comparison = Comparison::NotEqual;
    rest.remove_prefix(2);
  } else if (rest.starts_with(">=")) {
    comparison = Comparison::GreaterOrEqual;
    rest.remove_prefix(2);
  } else if (rest.starts_with("=")) {
    comparison = Comparison::Equal;
    rest.remove_prefix(1);
  } else if (rest.starts_with("<")) {
    comparison = Comparison::Less;
    rest.remove_prefix(1);
  } else if (rest.starts_with(">")) {
    comparison = Comparison::Greater;
    rest.remove_prefix(1);
  } else {
    return RemovalRefusal{Message("Invalid field filter operator (", item)};
  }
  // Whatever follows the operator is the value, spaces included, and it may be empty: "F2="
  // matches an empty second field. It can hold no comma, since the items were cut there.
  rules.filters.push_back({static_cast<std::int16_t>(fieldNumber), comparison, std::string(rest)});
  return std::nullopt;
}

std::optional<RemovalRefusal> ParseLineItem(std::string_view item, RemovalRules& rules) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  if (!item.empty() && (item.front() == 'F' || item.front() == 'f')) {
    return ParseFilterItem(item, rules);
  }
  const auto bounds = ReadBounds(item);
  // Negative numbers count from the end of the source, so "-3..-1" is accepted. The order is
  // checked on the numbers as written, which refuses "5..-1".
  if (!bounds || bounds->first == 0 || bounds->last == 0 || bounds->first > bounds->last) {
    return RemovalRefusal{Message("Invalid line number (", item)};
  }
  if (rules.lines.size() >= kMaxRemovalEntries)
    return RemovalRefusal{std::string(kTooManyLineItems)};
  rules.lines.push_back({bounds->first, bounds->last});
  // Testing first is enough: it is not above last, so a negative last means a negative first.
  if (bounds->first < 0) rules.hasNegativeLine = true;
  return std::nullopt;
}

// Cuts at every comma; a comma at the very end yields no further item.
template <typename ItemRule>
std::optional<RemovalRefusal> ForEachItem(std::string_view text, RemovalRules& rules,
                                          ItemRule rule) {
  while (!text.empty()) {
    // An empty item between two commas, as in "1,,2", still reaches the rule; an empty text gives
    // no item at all.
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (auto refusal = rule(item, rules)) return refusal;
  }
  return std::nullopt;
}

}  // namespace

ParseResult ParseRemovalTexts(std::string_view columnText, std::string_view lineText) {
  RemovalRules rules;
  if (auto refusal = ForEachItem(columnText, rules, ParseColumnItem)) return *refusal;
  if (auto refusal = ForEachItem(lineText, rules, ParseLineItem)) return *refusal;
  return rules;
}

}  // namespace vorbel
