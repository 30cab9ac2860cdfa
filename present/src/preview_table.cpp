/*
 * Turns a preview into a table in two passes over its lines: the first finds the widest line, the
 * second copies and marks the rows. The usual field count is settled between them, because a row
 * is marked by comparing its own count with it.
 */
#include "vorbel/present/preview_table.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_parser.h"

namespace vorbel::present {

RemovalRules ColumnRules(std::string_view columnText) {
  ParseResult parsed = ParseRemovalTexts(columnText, {});
  // A refused text leaves no rules in the result, so the columns are then numbered 1, 2, 3 without
  // a gap.
  if (auto* read = std::get_if<RemovalRules>(&parsed)) return std::move(*read);
  return {};
}

namespace {

// The source's numbers of the first `count` columns the rules keep.
std::vector<std::string> KeptColumnNumbers(const RemovalRules& rules, std::size_t count) {
  std::vector<std::string> numbers;
  std::int64_t column = 1;
  while (numbers.size() < count) {
    bool skipped = false;
    for (const ColumnRange& range : rules.columns) {
      // With column 2 removed and three numbers wanted, 2 jumps to 3 and the result is 1, 3, 4.
      // After a jump the new column is tested against the ranges from the start again, so their
      // order does not matter.
      if (column >= range.first && column <= range.last) {
        column = range.last + 1;
        skipped = true;
      }
    }
    if (skipped) continue;
    numbers.push_back(std::to_string(column++));
  }
  return numbers;
}

// The count most kept lines have, the first to come winning a tie: the
// run's own tally, so the preview marks the lines its notice will count.
std::int64_t UsualCount(const Preview& preview) {
  FieldCountTally tally;
  std::int64_t kept = 0;
  for (const PreviewLine& line : preview.lines) {
    if (line.removed) continue;
    tally.Line(line.fieldCount, line.lineNumber);
    kept += 1;
  }
  return tally.Counts(kept).usual;
}

}  // namespace

PreviewTable TableFromPreview(const Preview& preview, std::string_view columnText,
                              std::size_t maxColumns) {
  PreviewTable table;
  for (const PreviewLine& line : preview.lines) {
    table.fieldColumns = std::max(table.fieldColumns, line.fields.size());
    table.sourceColumns = std::max(table.sourceColumns, line.fieldCount);
  }
  const std::size_t shown = std::min(table.fieldColumns, maxColumns);
  table.columns = KeptColumnNumbers(ColumnRules(columnText), shown);
  table.usualCount = UsualCount(preview);
  for (const PreviewLine& line : preview.lines) {
    TableRow row;
    row.lineNumber = line.lineNumber;
    row.fieldCount = line.fieldCount;
    row.removed = line.removed;
    row.countDiffers = !line.removed && line.fieldCount != table.usualCount;
    // A line shorter than the table keeps its own number of fields; it is not padded.
    row.fields.assign(
        line.fields.begin(),
        line.fields.begin() + static_cast<std::ptrdiff_t>(std::min(line.fields.size(), shown)));
    table.removedLines += row.removed ? 1 : 0;
    table.differingLines += row.countDiffers ? 1 : 0;
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace vorbel::present
