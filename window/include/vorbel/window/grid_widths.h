// How wide the preview grid's columns are, for both views: each measures
// its texts in its own toolkit and sets the widths this returns.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "vorbel/window/window_view.h"

namespace vorbel {

// Each column as wide as its heading and its cells, a field's column by the
// lines a run keeps only (a long comment left out does not widen it), at
// most `widest` (half the grid): the cell's tip shows the rest.
// `heading(column)` and `cell(text)` measure with the view's padding.
std::vector<int> GridColumnWidths(std::span<const std::string> columns,
                                  std::span<const GridLine> lines,
                                  const std::function<int(std::size_t column)>& heading,
                                  const std::function<int(const std::string& text)>& cell,
                                  int widest);

}  // namespace vorbel
