// ParseRemovalTexts over two arbitrary texts: the column text, a byte 0xFF,
// then the line text (which may hold further 0xFF bytes).
//
// Whatever the texts, an accepted result obeys every rule an item must meet
// and holds one entry per item; a refusal names one item of the right text
// under one of the four heads, or names the limit of 101 items.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorbel/engine/removal_parser.h"
#include "vorbel/engine/removal_rules.h"

namespace {

using vorbel::ParseRemovalTexts;
using vorbel::RemovalRefusal;
using vorbel::RemovalRules;

// abort() ends the process at the first broken rule, so the fuzzer records the input as a crash; a
// plain return would let it pass unnoticed.
void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The items of a text, cut at every comma; a comma at the very end yields no
// further item.
std::vector<std::string_view> Items(std::string_view text) {
  // "1,,2," gives "1", "" and "2": an empty piece between commas is an item, while the rest after
  // the last comma is empty and ends the loop. An empty text has no items. The views point into
  // text, so its bytes must outlive them.
  std::vector<std::string_view> items;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    items.push_back(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return items;
}

// Strips spaces only, so a tab stays; an item of nothing but spaces comes back empty.
std::string_view WithoutLeadingBlanks(std::string_view item) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  return item;
}

bool IsFilterItem(std::string_view item) {
  item = WithoutLeadingBlanks(item);
  // The empty test must come first, since front() on an empty view is undefined.
  return !item.empty() && (item.front() == 'F' || item.front() == 'f');
}

bool SameResult(const vorbel::ParseResult& a, const vorbel::ParseResult& b) {
  // Equal indexes mean both hold the same alternative, so the std::get calls on b below cannot
  // throw.
  if (a.index() != b.index()) return false;
  if (const auto* refusal = std::get_if<RemovalRefusal>(&a)) {
    return *refusal == std::get<RemovalRefusal>(b);
  }
  const auto& x = std::get<RemovalRules>(a);
  const auto& y = std::get<RemovalRules>(b);
  return x.columns == y.columns && x.lines == y.lines && x.filters == y.filters &&
         x.hasNegativeLine == y.hasNegativeLine;
}

// Takes the rules as the parser left them, before ResolveNegativeLines, because hasNegativeLine is
// compared with the signs of the ranges.
void CheckAccepted(const RemovalRules& rules, std::string_view columnText,
                   std::string_view lineText) {
  Check(rules.columns.size() <= vorbel::kMaxRemovalEntries, "too many column ranges");
  Check(rules.lines.size() <= vorbel::kMaxRemovalEntries, "too many line ranges");
  Check(rules.filters.size() <= vorbel::kMaxRemovalEntries, "too many filters");
  for (const auto& range : rules.columns) {
    Check(range.first >= 1 && range.first <= range.last, "column range out of order");
    Check(range.last <= INT32_MAX, "column bound beyond 32 bits");
  }
  bool negative = false;
  for (const auto& range : rules.lines) {
    Check(range.first != 0 && range.last != 0 && range.first <= range.last,
          "line range with 0 or out of order");
    Check(range.first >= INT32_MIN && range.last <= INT32_MAX, "line bound beyond 32 bits");
    // Testing first is enough: first <= last was just checked, so a negative last implies a
    // negative first.
    negative = negative || range.first < 0;
  }
  Check(rules.hasNegativeLine == negative, "hasNegativeLine disagrees with the ranges");
  for (const auto& filter : rules.filters) {
    Check(filter.fieldNumber >= 1 && filter.fieldNumber <= 32767, "filter number out of range");
    Check(filter.value.find(',') == std::string::npos, "filter value holds a comma");
    Check(lineText.find(filter.value) != std::string_view::npos, "filter value not from the text");
  }

  // No item is dropped or split: one entry per item of its text.
  const auto lineItems = Items(lineText);
  // The line text feeds two lists: items starting with F or f are matched against filters, the
  // others against lines. "3,f2=x,7" therefore needs one filter and two line ranges.
  const auto filterItems =
      static_cast<std::size_t>(std::count_if(lineItems.begin(), lineItems.end(), IsFilterItem));
  Check(rules.columns.size() == Items(columnText).size(), "column entries differ from items");
  Check(rules.filters.size() == filterItems, "filters differ from filter items");
  Check(rules.lines.size() == lineItems.size() - filterItems, "line ranges differ from items");
}

void CheckRefused(const RemovalRefusal& refusal, std::string_view columnText,
                  std::string_view lineText) {
  constexpr std::string_view kColumn = "Invalid column number (";
  constexpr std::string_view kLine = "Invalid line number (";
  constexpr std::string_view kFilterNumber = "Invalid field filter number (";
  constexpr std::string_view kFilterOperator = "Invalid field filter operator (";
  const std::string_view message = refusal.message;
  // The limit is named only when there are more items than it allows.
  if (message == vorbel::kTooManyColumnItems) {
    // The item count is taken from the text itself, so the refusal is judged without trusting the
    // parser's own counting.
    Check(Items(columnText).size() > vorbel::kMaxRemovalEntries, "column limit below the limit");
    return;
  }
  if (message == vorbel::kTooManyLineItems) {
    Check(std::holds_alternative<RemovalRules>(ParseRemovalTexts(columnText, "")),
          "line limit although the column text is bad");
    std::size_t ranges = 0;
    // Filter items add nothing here, so this message needs more than kMaxRemovalEntries line
    // ranges, however many filters stand beside them.
    for (const std::string_view item : Items(lineText)) ranges += IsFilterItem(item) ? 0 : 1;
    Check(ranges > vorbel::kMaxRemovalEntries, "line limit below the limit");
    return;
  }
  Check(message.ends_with(")"), "refusal does not end with )");
  std::string_view head;
  for (const std::string_view candidate : {kColumn, kLine, kFilterNumber, kFilterOperator}) {
    // No head is a prefix of another, so at most one matches and the order of the candidates does
    // not matter.
    if (message.starts_with(candidate)) head = candidate;
  }
  Check(!head.empty(), "refusal with an unknown head");
  // Only the final ")" is dropped, so an item may hold brackets itself. For "Invalid line number
  // (x)" the head is 21 of 23 characters, which leaves 23 - 21 - 1 = 1, the "x".
  const std::string_view item = message.substr(head.size(), message.size() - head.size() - 1);

  if (head == kColumn) {
    const auto items = Items(columnText);
    // A column item is named exactly as typed, leading spaces included, whereas line items are
    // compared below with theirs stripped.
    Check(std::find(items.begin(), items.end(), item) != items.end(),
          "column refusal names no column item");
    Check(std::holds_alternative<RemovalRefusal>(ParseRemovalTexts(columnText, "")),
          "column refusal depends on the line text");
    return;
  }
  // A line item is refused only after the whole column text was accepted.
  Check(std::holds_alternative<RemovalRules>(ParseRemovalTexts(columnText, "")),
        "line refusal although the column text is bad");
  bool named = false;
  for (const std::string_view lineItem : Items(lineText)) {
    named = named || WithoutLeadingBlanks(lineItem) == item;
  }
  Check(named, "line refusal names no line item");
  // kColumn has already returned, so any head but kLine is one of the two filter heads and must go
  // with a filter item.
  Check((head != kLine) == IsFilterItem(item), "refusal head does not fit the item's kind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\xff');
  // Without a 0xFF byte split is npos, and substr then takes the whole input as column text.
  const std::string_view columnText = input.substr(0, split);
  const std::string_view lineText =
      split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  const vorbel::ParseResult result = ParseRemovalTexts(columnText, lineText);
  Check(SameResult(result, ParseRemovalTexts(columnText, lineText)), "the parse is not repeatable");
  if (const auto* refusal = std::get_if<RemovalRefusal>(&result)) {
    CheckRefused(*refusal, columnText, lineText);
    return 0;
  }
  // A copy, because result is const and the rules are changed by ResolveNegativeLines further
  // down.
  RemovalRules rules = std::get<RemovalRules>(result);
  CheckAccepted(rules, columnText, lineText);

  // The rules' questions must hold for any number, resolved or not.
  const std::int64_t probes[] = {1, 2, INT32_MAX, std::int64_t{INT32_MAX} + 1, INT64_MAX / 2};
  // The answers are dropped; the calls only have to survive. n % 32768 turns the probes into field
  // numbers 1, 2, 32767, 0 and 32767, so 0, which no accepted filter carries, is asked too.
  for (const std::int64_t n : probes) {
    (void)vorbel::ColumnIsRemoved(rules, n);
    (void)vorbel::LineIsRemoved(rules, n);
    (void)vorbel::FilterMarksLine(rules, n % 32768, lineText);
  }
  // The line count grows with the input and passes INT32_MAX from 2148 bytes on, so resolving is
  // also tried with totals that need 64 bits.
  vorbel::ResolveNegativeLines(rules, static_cast<std::int64_t>(size) * 1000003);
  // No bound was below INT32_MIN before and the line count is not negative, so a first at twice
  // that depth or lower can only come from wrapped arithmetic.
  for (const auto& range : rules.lines) Check(range.first > INT32_MIN * 2LL, "resolution wrapped");
  return 0;
}
