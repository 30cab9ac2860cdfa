// Test stand-ins for the modal parts of the windows and a settings store
// that records every call.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "vorbel/settings_store.h"
#include "vorbel/window_seams.h"

struct DialogCall {
  QString title;
  QStringList filters;
  QString initialName;
};

class FakeFileDialog final : public vorbel::FileDialog {
 public:
  std::deque<std::optional<QString>> answers;  // nullopt: the user cancels
  std::vector<DialogCall> calls;

  std::optional<QString> AskFileName(QWidget*, const QString& title, const QStringList& filters,
                                     const QString& initialName) override {
    calls.push_back({title, filters, initialName});
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Records each box as "warn: text" or "ask: text"; questions take the queued
// answers, then Yes.
class FakeMessageBoxes final : public vorbel::MessageBoxes {
 public:
  std::deque<bool> answers;
  QStringList shown;
  std::function<void()> onAsk;

  void Warn(QWidget*, const QString& text) override { shown << "warn: " + text; }
  bool AskYesNo(QWidget*, const QString& question) override {
    shown << "ask: " + question;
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
  bool succeeds = true;

  bool Open(const QUrl& address) override {
    opened.push_back(address);
    return succeeds;
  }
};

class RecordingStore final : public vorbel::SettingsStore {
 public:
  using vorbel::SettingsStore::SettingsStore;
  mutable QStringList reads;
  QStringList writes;

  QString ReadSetting(const QString& section, const QString& key,
                      const QString& defaultText) const override {
    reads << section + "/" + key;
    return vorbel::SettingsStore::ReadSetting(section, key, defaultText);
  }
  void WriteSetting(const QString& section, const QString& key, const QString& text) override {
    writes << section + "/" + key + "=" + text;
    vorbel::SettingsStore::WriteSetting(section, key, text);
  }
};
