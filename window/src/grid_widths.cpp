/*
 * Computes the preview grid's column widths from measuring functions the view passes in, so the
 * rule stays free of any toolkit.
 */
#include "vorbel/window/grid_widths.h"

#include <algorithm>

namespace vorbel {

std::vector<int> GridColumnWidths(std::span<const std::string> columns,
                                  std::span<const GridLine> lines,
                                  const std::function<int(std::size_t column)>& heading,
                                  const std::function<int(const std::string& text)>& cell,
                                  int widest) {
  // The line number and the field count come first; they measure every line.
  constexpr std::size_t kFirstField = 2;
  // Removed lines don't widen the field columns while a kept line exists; if all are removed, they
  // count after all.
  const bool anyKept = std::any_of(lines.begin(), lines.end(), [](const GridLine& line) {
    return line.mark != GridMark::Removed;
  });
  std::vector<int> widths;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    int width = heading(column);
    for (const GridLine& line : lines) {
      // Lines may have fewer cells than there are headings.
      if (column >= line.cells.size()) continue;
      if (column >= kFirstField && anyKept && line.mark == GridMark::Removed) continue;
      width = std::max(width, cell(line.cells[column]));
    }
    // The cap binds headings too.
    widths.push_back(std::min(width, widest));
  }
  return widths;
}

}  // namespace vorbel
