// What to leave out of the output: column ranges, line ranges and field
// filters, as parsed from the two removal texts.
//
// Field and line numbers are 64-bit: a file may hold more than 2^31 lines,
// and a number must never wrap into a range the user typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorbel {

inline constexpr std::size_t kMaxRemovalEntries = 101;

// Inclusive; as entered 1 <= first <= last.
struct ColumnRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

// Inclusive; as entered neither bound is 0 and first <= last, a negative
// bound counting from the bottom. After ResolveNegativeLines the bounds are
// plain line numbers and a range may match nothing.
struct LineRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

enum class Comparison { Equal, Less, Greater, LessOrEqual, GreaterOrEqual, NotEqual };

struct FieldFilter {
  std::int16_t fieldNumber = 0;  // 1 to 32767
  Comparison comparison = Comparison::Equal;
  std::string value;  // never holds a comma
  friend bool operator==(const FieldFilter&, const FieldFilter&) = default;
};

struct RemovalRules {
  std::vector<ColumnRange> columns;
  std::vector<LineRange> lines;
  std::vector<FieldFilter> filters;
  bool hasNegativeLine = false;

  bool empty() const { return columns.empty() && lines.empty() && filters.empty(); }
};

// fieldText is the field as the main pass builds it: every double quote
// doubled, without the enclosing quotes the writer may add. Comparison is
// ordinal by byte value.
bool FilterMarksLine(const RemovalRules& rules, std::int64_t fieldNumber,
                     std::string_view fieldText);
bool ColumnIsRemoved(const RemovalRules& rules, std::int64_t fieldNumber);
bool LineIsRemoved(const RemovalRules& rules, std::int64_t lineNumber);
void ResolveNegativeLines(RemovalRules& rules, std::int64_t lineTotal);

}  // namespace vorbel
