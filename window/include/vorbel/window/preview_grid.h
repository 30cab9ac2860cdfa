// What the window shows as text of the engine's results, apart from the
// model's sequence: the preview grid and its status lines, a run's
// messages, the time left. The rules behind them (which lines are marked,
// when the time left is worth showing, how a failed operation is worded)
// are the presentation layer's; this is the window's wording of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vorbel/engine/preview.h"
#include "vorbel/engine/sinks.h"
#include "vorbel/window/window_view.h"

namespace vorbel {

// What a window shows for a message of a run: its text, and for a failure
// of the platform also what was being done with which file, as in "Cannot
// write out.csv: Access denied.". In the byte form of the run's messages.
std::string WindowMessageText(const RunMessage& message);

// "Time left: 0:42", "Time left: 1:02:03"; rounded up to whole seconds.
std::string TimeLeftText(std::chrono::milliseconds left);

// What the grid shows of a wide or long-fielded preview; the rest is said
// in the status lines or cut with an ellipsis.
inline constexpr std::size_t kPreviewMaxColumns = 100;
inline constexpr std::size_t kPreviewMaxCellBytes = 200;

// The grid's lines for a preview: the line number and field count, then the
// kept fields, under headings "Line", "Fields" and the source's column
// numbers. `columnText` is the column removal text the preview ran with.
struct PreviewGrid {
  std::vector<std::string> columns;
  std::vector<GridLine> lines;
  std::string status;  // the status lines above the grid
};
PreviewGrid GridFromPreview(const Preview& preview, std::string_view columnText);

}  // namespace vorbel
