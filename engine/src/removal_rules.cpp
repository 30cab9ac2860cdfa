/*
 * Decides whether a field's text, its column or its line falls under the removal rules, and turns
 * line numbers counted from the end into ordinary ones. Negative bounds have to be resolved with
 * the line total before lines are tested, because the tests compare plain numbers.
 */
#include "vorbel/engine/removal_rules.h"

namespace vorbel {
namespace {

// Ordinal: byte values as unsigned, a proper beginning first. The standard
// character traits compare char as unsigned char, as required here.
bool Holds(Comparison comparison, std::string_view field, std::string_view value) {
  // The comparison is of text, not of numbers: "10" is less than "9".
  const int order = field.compare(value);
  switch (comparison) {
    case Comparison::Equal:
      return order == 0;
    case Comparison::NotEqual:
      return order != 0;
    case Comparison::Less:
      return order < 0;
    case Comparison::Greater:
      return order > 0;
    case Comparison::LessOrEqual:
      return order <= 0;
    case Comparison::GreaterOrEqual:
      return order >= 0;
  }
  return false;
}

// Both bounds belong to the range. Ranges may overlap and stand in any order, since one match is
// enough.
template <typename Range>
bool InAnyRange(const std::vector<Range>& ranges, std::int64_t n) {
  for (const Range& range : ranges) {
    if (range.first <= n && n <= range.last) return true;
  }
  return false;
}

}  // namespace

bool FilterMarksLine(const RemovalRules& rules, std::int64_t fieldNumber,
                     std::string_view fieldText) {
  // Filters are alternatives: the first that holds marks the line.
  for (const FieldFilter& filter : rules.filters) {
    if (filter.fieldNumber == fieldNumber && Holds(filter.comparison, fieldText, filter.value)) {
      return true;
    }
  }
  return false;
}

bool ColumnIsRemoved(const RemovalRules& rules, std::int64_t fieldNumber) {
  return InAnyRange(rules.columns, fieldNumber);
}

bool LineIsRemoved(const RemovalRules& rules, std::int64_t lineNumber) {
  return InAnyRange(rules.lines, lineNumber);
}

void ResolveNegativeLines(RemovalRules& rules, std::int64_t lineTotal) {
  for (LineRange& range : rules.lines) {
    if (range.first < 0) range.first = lineTotal + range.first + 1;
    if (range.last < 0) range.last = lineTotal + range.last + 1;
  }
}

}  // namespace vorbel
