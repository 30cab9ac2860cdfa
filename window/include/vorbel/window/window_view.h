// What the window model asks of a view of the main window: the state of
// each control, read and set by the control's name, and the pumping of
// pending events. The view builds its controls from the control table and
// forwards the user's events to the model (window_model.h).
//
// Contract: no call of the model into the view raises an event back into
// the model. A view whose toolkit notifies on programmatic changes (a list
// selection, a spinner value) keeps those notifications to itself while the
// model sets the state; the model applies their consequences itself. Texts
// are UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorbel/window/control_table.h"

namespace vorbel {

// Where a selection made by the model starts; it always runs to the end of
// the box's text.
enum class SelectFrom { Start, Caret };

// A progress bar's range runs from 0 to this.
inline constexpr int kProgressFull = 1000;
// How a grid line stands out: its field count is not the one most kept
// lines have, or the removal texts drop it (which wins).
enum class GridMark { None, CountDiffers, Removed };

struct GridColour {
  std::uint8_t red, green, blue;
};
// Behind a line of another field count: a pale amber, which reads as a
// warning without hiding the text. A removed line takes the toolkit's
// disabled text colour.
inline constexpr GridColour kCountDiffersBackground{255, 236, 179};

// The keys of the read-only field-count box that step its count.
enum class StepKey { Up, Down, PageUp, PageDown };

struct GridLine {
  std::vector<std::string> cells;
  GridMark mark = GridMark::None;
};

class WindowView {
 public:
  virtual ~WindowView() = default;

  // Text boxes, the captions of labels (the figures) and of buttons.
  virtual std::string Text(MainControl control) const = 0;
  virtual void SetText(MainControl control, std::string_view text) = 0;
  // Selects within a text box, from the start or from its caret to the end
  // of its text.
  virtual void SelectToEnd(MainControl box, SelectFrom from) = 0;

  // Drop-down lists. FillList replaces the items and leaves no selection.
  virtual void FillList(MainControl list, std::span<const std::string_view> items) = 0;
  // -1 when nothing is selected.
  virtual int SelectedIndex(MainControl list) const = 0;
  virtual void SelectIndex(MainControl list, int index) = 0;

  // Check boxes: ticked or clear.
  virtual bool Checked(MainControl box) const = 0;
  virtual void SetChecked(MainControl box, bool ticked) = 0;

  // The up-down control; a value outside the range is clamped by the view.
  virtual void SetSpinRange(MainControl spin, int low, int high) = 0;
  virtual int SpinValue(MainControl spin) const = 0;
  virtual void SetSpinValue(MainControl spin, int value) = 0;

  // A progress bar, from 0 to kProgressFull.
  virtual void SetProgress(MainControl bar, int value) = 0;
  // The grid: its column headings and lines replace what it showed.
  virtual void ShowGrid(MainControl grid, std::span<const std::string> columns,
                        std::span<const GridLine> lines) = 0;

  virtual bool Enabled(MainControl control) const = 0;
  virtual void SetEnabled(MainControl control, bool enabled) = 0;

  // Lets the window process its pending events (repainting, input) once,
  // then returns. Events that reach the model from here run inside the
  // conversion (a second Convert, a close).
  virtual void PumpEvents() = 0;
  // Closes the window for good; the model asks for it when a close that came
  // during a run has waited for the run's end.
  virtual void CloseWindow() = 0;
};

}  // namespace vorbel
