// A view of the main window without any toolkit, test answers for the modal
// parts, a clock that moves when told, and a store that records every call.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

struct DialogCall {
  std::string title;
  std::vector<std::string> filters;  // "caption|pattern"
  std::string initialName;
};

class FakeFileDialog final : public FileDialog {
 public:
  std::deque<std::optional<std::string>> answers;  // nullopt: the user cancels
  std::vector<DialogCall> calls;

  std::optional<std::string> AskFileName(std::string_view title,
                                         std::span<const FileFilter> filters,
                                         std::string_view initialName) override {
    DialogCall call{std::string(title), {}, std::string(initialName)};
    for (const FileFilter& filter : filters) {
      call.filters.push_back(std::string(filter.caption) + "|" + std::string(filter.pattern));
    }
    calls.push_back(std::move(call));
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Records each box as "warn: text" or "ask: text"; questions take the queued
// answers, then Yes.
class FakeMessageBoxes final : public MessageBoxes {
 public:
  std::deque<bool> answers;
  std::vector<std::string> shown;
  std::function<void()> onAsk;
  std::function<void()> onWarn;

  void Warn(std::string_view text) override {
    shown.push_back("warn: " + std::string(text));
    if (onWarn) onWarn();
  }
  bool AskYesNo(std::string_view question) override {
    shown.push_back("ask: " + std::string(question));
    if (onAsk) onAsk();
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Moves on by `step` at every look.
class FakeClock final : public Clock {
 public:
  std::chrono::milliseconds step{0};
  mutable std::chrono::steady_clock::time_point now{};

  std::chrono::steady_clock::time_point Now() const override {
    now += step;
    return now;
  }
};

class RecordingStore final : public SettingsStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> entries;
  mutable std::vector<std::string> reads;
  std::vector<std::string> writes;

  void Reset() {
    entries.clear();
    reads.clear();
    writes.clear();
  }
  void Preset(std::string_view section, std::string_view key, std::string_view text) {
    entries[{std::string(section), std::string(key)}] = std::string(text);
  }

  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view defaultText) const override {
    reads.push_back(std::string(section) + "/" + std::string(key));
    const auto found = entries.find({std::string(section), std::string(key)});
    return found == entries.end() ? std::string(defaultText) : found->second;
  }
  void WriteSetting(std::string_view section, std::string_view key,
                    std::string_view text) override {
    writes.push_back(std::string(section) + "/" + std::string(key) + "=" + std::string(text));
    Preset(section, key, text);
  }
};

}  // namespace vorbel::testing
