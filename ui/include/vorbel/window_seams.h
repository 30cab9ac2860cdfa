// The modal parts of the windows, behind small interfaces so tests can answer
// them: the file dialog, the message boxes and the browser.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

namespace vorbel {

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // An open-file dialog that also takes names of files that do not exist.
  // The chosen full path in native spelling, or nullopt when cancelled.
  virtual std::optional<QString> AskFileName(QWidget* parent, const QString& title,
                                             const QStringList& filters,
                                             const QString& initialName) = 0;
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Warning icon, one OK button.
  virtual void Warn(QWidget* parent, const QString& text) = 0;
  // Question icon, Yes and No, Yes the default; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& question) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when no browser could be started; the caller goes on regardless.
  virtual bool Open(const QUrl& address) = 0;
};

class QtFileDialog final : public FileDialog {
 public:
  std::optional<QString> AskFileName(QWidget* parent, const QString& title,
                                     const QStringList& filters,
                                     const QString& initialName) override;
};

class QtMessageBoxes final : public MessageBoxes {
 public:
  void Warn(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& question) override;
};

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool Open(const QUrl& address) override;
};

}  // namespace vorbel
