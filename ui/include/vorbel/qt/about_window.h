// frmAbout: the product, its version, its maker and a link to the maker's
// home page, built from the control table. Modal, created anew for every
// opening.
#pragma once

#include <QDialog>
#include <string>

#include "vorbel/window/window_seams.h"  // UrlOpener

class QFrame;
class QLabel;
class QPushButton;

namespace vorbel {

class frmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit frmAbout(UrlOpener& browser, QWidget* parent = nullptr);
  ~frmAbout() override;

  QLabel* Image1;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* AuthorName;
  QLabel* LabelLink;
  QLabel* Label1;
  QFrame* Line1;
  QLabel* Comment;
  QLabel* Legal;
  QPushButton* OkCB;

 protected:
  // Escape leaves the window open: OkCB is not its cancel button.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  UrlOpener& browser_;
  std::string homePage_;
};

}  // namespace vorbel
