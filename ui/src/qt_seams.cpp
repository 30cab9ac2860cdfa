#include "vorbel/qt/qt_seams.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include "vorbel/qt/window_text.h"
#include "vorbel/window/settings_store.h"

namespace vorbel {

std::optional<std::string> QtFileDialog::AskFileName(std::string_view title,
                                                     std::span<const FileFilter> filters,
                                                     std::string_view initialName) {
  QFileDialog dialog(parent_, FromUtf8(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile: the destination dialog must take a name that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList shown;
  for (const FileFilter& filter : filters) shown << FromUtf8(filter.caption);
#ifndef _WIN32
  // "*.*" only matches names with a dot here; the entry means every file.
  shown.replaceInStrings("(*.*)", "(*)");
#endif
  // Qt parts the patterns of an entry at blanks, where the filter list of the
  // window's dialogs parts them at semicolons.
  shown.replaceInStrings(";", " ");
  dialog.setNameFilters(shown);
  if (!shown.isEmpty()) dialog.selectNameFilter(shown.front());
  if (!initialName.empty()) dialog.selectFile(FromUtf8(initialName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // A dialog that closes without a name behaves as if the initial name had
  // been chosen.
  if (chosen.isEmpty()) return std::string(initialName);
  return QDir::toNativeSeparators(chosen.front()).toStdString();
}

QtTimer::QtTimer() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // The call may start the timer again.
    auto due = std::move(due_);
    due_ = nullptr;
    if (due) due();
  });
}

void QtTimer::Start(std::chrono::milliseconds delay, std::function<void()> due) {
  due_ = std::move(due);
  timer_.start(delay);
}

void QtTimer::Cancel() {
  timer_.stop();
  due_ = nullptr;
}

std::optional<std::string> QtInputBox::AskText(std::string_view prompt,
                                               std::string_view initialText) {
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(kApplicationTitle);
  dialog.setLabelText(FromUtf8(prompt));
  dialog.setTextValue(FromUtf8(initialText));
  dialog.setInputMode(QInputDialog::TextInput);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

void QtMessageBoxes::Warn(std::string_view text) {
  QMessageBox box(QMessageBox::Warning, kApplicationTitle, FromUtf8(text), QMessageBox::Ok,
                  parent_);
  box.exec();
}

bool QtMessageBoxes::AskYesNo(std::string_view question) {
  QMessageBox box(QMessageBox::Question, kApplicationTitle, FromUtf8(question),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

bool DesktopUrlOpener::Open(std::string_view address) {
  return QDesktopServices::openUrl(QUrl(FromUtf8(address)));
}

std::filesystem::path QtTextCodec::PathFromText(std::string_view text) const {
  return vorbel::PathFromText(FromUtf8(text));
}

std::string QtTextCodec::BytesFromText(std::string_view text) const {
  return vorbel::BytesFromText(FromUtf8(text));
}

std::string QtTextCodec::TextFromMessage(std::string_view bytes) const {
  return vorbel::TextFromMessage(bytes).toStdString();
}

std::string QtTextCodec::TextFromCount(std::int64_t count) const {
  return QLocale().toString(static_cast<qlonglong>(count)).toStdString();
}

}  // namespace vorbel
