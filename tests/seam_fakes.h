// The one set of stand-ins for the seams a view hands the window model: the
// modal parts answered by the test, a browser that only records, a clock
// that moves when told, a store that records every call, and a preview
// engine whose detection the test answers. The model's tests, the Qt view's and the Win32 view's
// use them alike; texts are UTF-8, as the seams take them.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorbel/engine/preview.h"
#include "vorbel/window/settings_store.h"
#include "vorbel/window/window_seams.h"

namespace vorbel::testing {

struct DialogCall {
  std::string title;
  std::vector<std::string> filters;  // "caption|pattern"
  std::string initialName;
};

// Takes the queued answers, then Cancel.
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
  std::function<void()> onAsk;  // looks at the window while the question is up
  std::function<void()> onWarn;

  void Warn(std::string_view text) override {
    shown.push_back(std::string(kWarn) + std::string(text));
    if (onWarn) onWarn();
  }
  bool AskYesNo(std::string_view question) override {
    shown.push_back(std::string(kAsk) + std::string(question));
    if (onAsk) onAsk();
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // The texts of the warnings, or of the questions, without their prefix.
  std::vector<std::string> Warnings() const { return Texts(kWarn); }
  std::vector<std::string> Questions() const { return Texts(kAsk); }

 private:
  static constexpr std::string_view kWarn = "warn: ";
  static constexpr std::string_view kAsk = "ask: ";

  std::vector<std::string> Texts(std::string_view prefix) const {
    std::vector<std::string> texts;
    for (const std::string& box : shown) {
      if (box.starts_with(prefix)) texts.push_back(box.substr(prefix.size()));
    }
    return texts;
  }
};

// Takes the queued answers, then Cancel.
class FakeInputBox final : public InputBox {
 public:
  std::deque<std::optional<std::string>> answers;          // nullopt: Cancel
  std::vector<std::pair<std::string, std::string>> asked;  // prompt, initial text

  std::optional<std::string> AskText(std::string_view prompt,
                                     std::string_view initialText) override {
    asked.emplace_back(prompt, initialText);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class FakeBrowser final : public UrlOpener {
 public:
  std::vector<std::string> opened;
  bool succeeds = true;

  bool Open(std::string_view address) override {
    opened.emplace_back(address);
    return succeeds;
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

// Records every read as "Section/Key" and every write as "Section/Key=text",
// then asks the store beneath it.
template <typename Store>
class Recording : public Store {
 public:
  using Store::Store;
  mutable std::vector<std::string> reads;
  std::vector<std::string> writes;

  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view defaultText) const override {
    reads.push_back(std::string(section) + "/" + std::string(key));
    return Store::ReadSetting(section, key, defaultText);
  }
  void WriteSetting(std::string_view section, std::string_view key,
                    std::string_view text) override {
    writes.push_back(std::string(section) + "/" + std::string(key) + "=" + std::string(text));
    Store::WriteSetting(section, key, text);
  }
};

// Detection answered by the test; previews by the engine itself.
class ProposingEngine final : public PreviewEngine {
 public:
  Detection proposal;
  Preview PreviewSource(const ConversionOptions& options) override {
    return vorbel::PreviewSource(options);
  }
  Detection DetectChoices(const std::filesystem::path&) override { return proposal; }
};

}  // namespace vorbel::testing
