// Test stand-ins for the modal parts of the windows and a settings store
// that records every call.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "vorbel/qt/qt_seams.h"
#include "vorbel/qt/qt_settings_store.h"

// One request to the file dialog, with its texts turned into QString for comparison. Of a filter
// only the caption is kept.
struct DialogCall {
  QString title;
  QStringList filters;
  QString initialName;
};

// Hands out the queued answers from the front; once the queue is empty, a request counts as
// cancelled.
class FakeFileDialog final : public vorbel::FileDialog {
 public:
  std::deque<std::optional<QString>> answers;  // nullopt: the user cancels
  std::vector<DialogCall> calls;

  std::optional<std::string> AskFileName(std::string_view title,
                                         std::span<const vorbel::FileFilter> filters,
                                         std::string_view initialName) override {
    DialogCall call{vorbel::FromUtf8(title), {}, vorbel::FromUtf8(initialName)};
    for (const vorbel::FileFilter& filter : filters)
      call.filters << vorbel::FromUtf8(filter.caption);
    // Recorded before the answer is looked up, so cancelled requests appear in calls too.
    calls.push_back(call);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    // A queued nullopt is a cancel that uses up its place in the queue, which lets a test cancel
    // first and answer later.
    if (!answer) return std::nullopt;
    return answer->toStdString();
  }
};

// Takes the queued answers, then Cancel.
class FakeInputBox final : public vorbel::InputBox {
 public:
  std::deque<std::optional<QString>> answers;
  QStringList asked;

  // The second text is ignored; only the prompt is recorded.
  std::optional<std::string> AskText(std::string_view prompt, std::string_view) override {
    asked << vorbel::FromUtf8(prompt);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    if (!answer) return std::nullopt;
    return answer->toStdString();
  }
};

// Records each box as "warn: text" or "ask: text"; questions take the queued
// answers, then Yes.
class FakeMessageBoxes final : public vorbel::MessageBoxes {
 public:
  std::deque<bool> answers;
  QStringList shown;
  std::function<void()> onAsk;

  void Warn(std::string_view text) override { shown << "warn: " + vorbel::FromUtf8(text); }
  bool AskYesNo(std::string_view question) override {
    shown << "ask: " + vorbel::FromUtf8(question);
    // Runs with the question already recorded and its answer not yet taken, so a test can look at
    // the program as it stands while the box is open.
    if (onAsk) onAsk();
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class FakeBrowser final : public vorbel::UrlOpener {
 public:
  std::vector<QUrl> opened;
  // The result Open reports. The address is recorded either way.
  bool succeeds = true;

  bool Open(std::string_view address) override {
    opened.push_back(QUrl(vorbel::FromUtf8(address)));
    return succeeds;
  }
};

// Records and then passes on to the real store, so what is written also reaches the ini file and
// defaults work as usual.
class RecordingStore final : public vorbel::QtSettingsStore {
 public:
  using vorbel::QtSettingsStore::QtSettingsStore;
  // Mutable because ReadSetting is const and still has to record.
  mutable QStringList reads;
  QStringList writes;

  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view defaultText) const override {
    reads << vorbel::FromUtf8(section) + "/" + vorbel::FromUtf8(key);
    return vorbel::QtSettingsStore::ReadSetting(section, key, defaultText);
  }
  void WriteSetting(std::string_view section, std::string_view key,
                    std::string_view text) override {
    // An entry reads like "InFile/Quoted=1": section, slash, key, equals sign, text. Tests that
    // compare keys cut it at the first equals sign.
    writes << vorbel::FromUtf8(section) + "/" + vorbel::FromUtf8(key) + "=" +
                  vorbel::FromUtf8(text);
    vorbel::QtSettingsStore::WriteSetting(section, key, text);
  }
};
