#include "vorbel/window_seams.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "vorbel/settings_store.h"

namespace vorbel {

std::optional<QString> QtFileDialog::AskFileName(QWidget* parent, const QString& title,
                                                 const QStringList& filters,
                                                 const QString& initialName) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile: the destination dialog must take a name that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList shown = filters;
#ifndef _WIN32
  // "*.*" only matches names with a dot here; the entry means every file.
  shown.replaceInStrings("(*.*)", "(*)");
#endif
  dialog.setNameFilters(shown);
  if (!shown.isEmpty()) dialog.selectNameFilter(shown.front());
  if (!initialName.isEmpty()) dialog.selectFile(initialName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // A dialog that closes without a name behaves as if the initial name had
  // been chosen.
  if (chosen.isEmpty()) return initialName;
  return QDir::toNativeSeparators(chosen.front());
}

void QtMessageBoxes::Warn(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, kApplicationTitle, text, QMessageBox::Ok, parent);
  box.exec();
}

bool QtMessageBoxes::AskYesNo(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, kApplicationTitle, question,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

bool DesktopUrlOpener::Open(const QUrl& address) { return QDesktopServices::openUrl(address); }

}  // namespace vorbel
