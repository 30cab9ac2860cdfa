// The preview as a table, before any front end lays it out: which source
// columns the kept fields are, and which lines are marked. The window's grid
// and vorbel-cli's --preview both show this, so a line is marked alike in
// both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "vorbel/engine/preview.h"
#include "vorbel/engine/removal_rules.h"

namespace vorbel::present {

struct TableRow {
  std::int64_t lineNumber = 0;
  std::int64_t fieldCount = 0;
  bool removed = false;             // the line removal texts drop it
  bool countDiffers = false;        // kept, with another field count than `usualCount`
  std::vector<std::string> fields;  // the kept fields, at most the table's columns
};

struct PreviewTable {
  // The source's column number of each kept field shown: "1", "3", "4".
  std::vector<std::string> columns;
  std::vector<TableRow> rows;
  // The field count most kept lines have, as the run's end-of-source notice
  // counts it; on a tie the count that came first. 0 without a kept line.
  std::int64_t usualCount = 0;
  std::size_t removedLines = 0;
  std::size_t differingLines = 0;
  std::size_t fieldColumns = 0;    // the kept fields of the widest line, shown or not
  std::int64_t sourceColumns = 0;  // the largest field count of a line
};

// The column removal text's rules; none for a text the run would refuse
// (the preview then says why).
RemovalRules ColumnRules(std::string_view columnText);

// The table of `preview` (whose failure, if any, is the caller's to show)
// under the column removal text `columnText`, with at most `maxColumns`
// field columns. A removed line is never marked for its count: it is not
// written, and sets no standard for the others, so a header left out does
// not mark every line behind it.
PreviewTable TableFromPreview(const Preview& preview, std::string_view columnText,
                              std::size_t maxColumns = std::numeric_limits<std::size_t>::max());

}  // namespace vorbel::present
