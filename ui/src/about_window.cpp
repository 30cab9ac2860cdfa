#include "vorbel/about_window.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "vorbel/settings_store.h"
#include "vorbel/version.h"
#include "window_layout.h"

namespace vorbel {

namespace {

void PaintPureBlue(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(palette);
}

}  // namespace

frmAbout::frmAbout(UrlOpener& browser, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      browser_(browser) {
  setObjectName("frmAbout");
  setFont(WindowFont());
  setFixedSize(Twips(5595), Twips(1845));

  Image1 = Place(new QLabel(this), "Image1", 150, 120, 480, 480);
  ProductName = Place(WrapLabel(QString(), this), "ProductName", 900, 120, 1755, 255);
  Version = Place(RightLabel(QString(), this), "Version", 3000, 120, 2415, 255);
  AuthorName = Place(WrapLabel(QString(), this), "AuthorName", 900, 360, 990, 255);
  LabelLink = Place(RightLabel(QString(), this), "LabelLink", 2010, 360, 1320, 255);
  Label1 = Place(RightLabel("March 2007", this), "Label1", 4350, 360, 1065, 255);
  Line1 = new QFrame(this);
  Line1->setObjectName("Line1");
  Line1->setFrameShape(QFrame::HLine);
  Line1->setFrameShadow(QFrame::Plain);
  Line1->setGeometry(Twips(120), Twips(720), Twips(5400 - 120), 1);
  Comment = Place(WrapLabel(QString(), this), "Comment", 150, 795, 5235, 240);
  Comment->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Legal = Place(WrapLabel(QString(), this), "Legal", 150, 1065, 5235, 225);
  Legal->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  OkCB = Place(new QPushButton("Ok", this), "OkCB", 2392, 1470, 810, 300);
  OkCB->setDefault(false);
  connect(OkCB, &QPushButton::clicked, this, &QDialog::accept);

  Image1->setPixmap(QApplication::windowIcon().pixmap(32, 32));

  setWindowTitle(QStringLiteral("About ") + kApplicationTitle);
  ProductName->setText(build::kProductName);
  Version->setText(QStringLiteral("Version: %1.%2.%3")
                       .arg(build::kVersionMajor)
                       .arg(build::kVersionMinor)
                       .arg(build::kVersionRevision));
  AuthorName->setText(QStringLiteral("by ") + build::kCompanyName);
  Legal->setText(build::kLegalNotice);
  PaintPureBlue(Legal);
  Comment->setText(build::kComments);
  LabelLink->setText(QString::fromUtf8(build::kCompanyName) + " Home");
  QFont underlined = LabelLink->font();
  underlined.setUnderline(true);
  LabelLink->setFont(underlined);
  PaintPureBlue(LabelLink);
  LabelLink->setCursor(Qt::PointingHandCursor);
  LabelLink->installEventFilter(this);

  OkCB->setFocus();
}

frmAbout::~frmAbout() = default;

void frmAbout::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelLink && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        LabelLink->rect().contains(mouse->position().toPoint())) {
      // No browser is no reason to close the window or the program.
      browser_.Open(QUrl(QString::fromUtf8(build::kHomePageAddress)));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vorbel
