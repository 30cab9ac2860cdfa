// A view of the main window without any toolkit and a store that records
// every call; the seams' stand-ins are the views' own too (seam_fakes.h).
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "seam_fakes.h"
#include "vorbel/window/settings_store.h"
#include "vorbel/window/window_seams.h"
#include "vorbel/window/window_view.h"

namespace vorbel::testing {

// Behaves as the toolkits' controls do where the model relies on it: a list
// takes no index outside its items, a spinner clamps to its range, a text box
// has its caret at the end of a text set by the program.
class FakeView final : public WindowView {
 public:
  struct State {
    std::string text;
    std::vector<std::string> items;
    int selected = -1;
    bool checked = false;
    int value = 0;
    int low = 0;
    int high = 0;
    bool enabled = true;
    std::size_t caret = 0;
    std::optional<std::pair<std::size_t, std::size_t>> selection;  // start, length
  };

  std::map<MainControl, State> controls;
  std::vector<int> progressShown;  // every value the progress bar was set to
  std::vector<std::string> gridColumns;
  std::vector<GridLine> gridLines;
  int gridShown = 0;
  std::function<void()> onPump;  // the user's input while the window is pumped
  int pumps = 0;
  bool closed = false;

  State& operator[](MainControl control) { return controls[control]; }

  std::string SelectedText(MainControl box) {
    const State& state = controls[box];
    if (!state.selection) return {};
    return state.text.substr(state.selection->first, state.selection->second);
  }
  // The user typing into a box: the caret ends behind the text.
  void Type(MainControl box, std::string text) {
    State& state = controls[box];
    state.text = std::move(text);
    state.caret = state.text.size();
    state.selection.reset();
  }

  std::string Text(MainControl control) const override { return Get(control).text; }
  void SetText(MainControl control, std::string_view text) override {
    State& state = controls[control];
    state.text = std::string(text);
    state.caret = state.text.size();
    state.selection.reset();
  }
  void SelectToEnd(MainControl box, SelectFrom from) override {
    State& state = controls[box];
    const std::size_t start = from == SelectFrom::Start ? 0 : state.caret;
    state.selection = std::pair{start, state.text.size() - start};
    if (state.selection->second == 0) state.selection.reset();
  }
  void FillList(MainControl list, std::span<const std::string_view> items) override {
    State& state = controls[list];
    state.items.assign(items.begin(), items.end());
    state.selected = -1;
  }
  int SelectedIndex(MainControl list) const override { return Get(list).selected; }
  void SelectIndex(MainControl list, int index) override {
    State& state = controls[list];
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < state.items.size();
    state.selected = inside ? index : -1;
  }
  bool Checked(MainControl box) const override { return Get(box).checked; }
  void SetChecked(MainControl box, bool ticked) override { controls[box].checked = ticked; }
  void SetSpinRange(MainControl spin, int low, int high) override {
    State& state = controls[spin];
    state.low = low;
    state.high = high;
    state.value = std::clamp(state.value, low, high);
  }
  int SpinValue(MainControl spin) const override { return Get(spin).value; }
  void SetSpinValue(MainControl spin, int value) override {
    State& state = controls[spin];
    state.value = std::clamp(value, state.low, state.high);
  }
  void SetProgress(MainControl bar, int value) override {
    controls[bar].value = value;
    progressShown.push_back(value);
  }
  void ShowGrid(MainControl, std::span<const std::string> columns,
                std::span<const GridLine> lines) override {
    gridColumns.assign(columns.begin(), columns.end());
    gridLines.assign(lines.begin(), lines.end());
    ++gridShown;
  }
  bool Enabled(MainControl control) const override { return Get(control).enabled; }
  void SetEnabled(MainControl control, bool enabled) override {
    controls[control].enabled = enabled;
  }
  void PumpEvents() override {
    ++pumps;
    if (onPump) {
      // Input arrives once, as a click does.
      auto input = std::move(onPump);
      onPump = nullptr;
      input();
    }
  }
  void CloseWindow() override { closed = true; }

 private:
  const State& Get(MainControl control) const {
    static const State kUntouched;
    const auto found = controls.find(control);
    return found == controls.end() ? kUntouched : found->second;
  }
};

// The entries in memory, set up by the test.
class MemoryStore : public SettingsStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> entries;

  void Preset(std::string_view section, std::string_view key, std::string_view text) {
    entries[{std::string(section), std::string(key)}] = std::string(text);
  }
  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view defaultText) const override {
    const auto found = entries.find({std::string(section), std::string(key)});
    return found == entries.end() ? std::string(defaultText) : found->second;
  }
  void WriteSetting(std::string_view section, std::string_view key,
                    std::string_view text) override {
    Preset(section, key, text);
  }
};

class RecordingStore final : public Recording<MemoryStore> {
 public:
  void Reset() {
    entries.clear();
    reads.clear();
    writes.clear();
  }
};

}  // namespace vorbel::testing
