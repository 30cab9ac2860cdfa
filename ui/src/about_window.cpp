/*
 * Builds a fixed-size dialog in one pass over a control table: each row makes a widget, and a map
 * keyed by the row's id holds it until the named members are filled from it. Texts, colours and
 * fonts are set only after that. A left click on the link label passes through the event filter to
 * the opener, with the address stored at construction. The opener is held by reference and must
 * outlive the dialog.
 */
#include "vorbel/qt/about_window.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <map>

#include "vorbel/window/about_texts.h"
#include "vorbel/window/control_table.h"
#include "window_layout.h"

namespace vorbel {

namespace {

// WindowText is the role a label draws its text in. The palette starts as a copy of the label's
// own, so its other colours stay.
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
  setFixedSize(Twips(kAboutWindowWidth), Twips(kAboutWindowHeight));

  std::map<AboutControl, QWidget*> controls;
  for (const AboutControlRow& row : AboutControls()) {
    QWidget* control = nullptr;
    switch (row.kind) {
      case ControlKind::Picture:
        control = new QLabel(this);
        break;
      case ControlKind::Label:
        control = AlignedLabel(FromUtf8(row.caption), row.alignment, this);
        break;
      case ControlKind::Line: {
        // A line is one pixel high whatever its row says, so it is named and placed here; the
        // continue goes on with the next row and skips Place below.
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setObjectName(FromUtf8(row.name));
        line->setGeometry(Twips(row.left), Twips(row.top), Twips(row.width), 1);
        controls[row.id] = line;
        continue;
      }
      default:
        control = new QPushButton(FromUtf8(row.caption), this);
        break;
    }
    controls[row.id] = Place(control, row);
  }
  using A = AboutControl;
  // at() throws when the table has no row for an id, and the cast gives null when a row's kind
  // makes another class, so table and members must change together.
  Image1 = qobject_cast<QLabel*>(controls.at(A::Image1));
  ProductName = qobject_cast<QLabel*>(controls.at(A::ProductName));
  Version = qobject_cast<QLabel*>(controls.at(A::Version));
  AuthorName = qobject_cast<QLabel*>(controls.at(A::AuthorName));
  LabelLink = qobject_cast<QLabel*>(controls.at(A::LabelLink));
  Label1 = qobject_cast<QLabel*>(controls.at(A::Label1));
  Line1 = qobject_cast<QFrame*>(controls.at(A::Line1));
  Comment = qobject_cast<QLabel*>(controls.at(A::Comment));
  Legal = qobject_cast<QLabel*>(controls.at(A::Legal));
  OkCB = qobject_cast<QPushButton*>(controls.at(A::OkCB));
  OkCB->setDefault(false);
  connect(OkCB, &QPushButton::clicked, this, &QDialog::accept);

  Image1->setPixmap(QApplication::windowIcon().pixmap(32, 32));

  const AboutTexts texts = MakeAboutTexts();
  homePage_ = texts.homePage;
  setWindowTitle(FromUtf8(texts.caption));
  ProductName->setText(FromUtf8(texts.productName));
  Version->setText(FromUtf8(texts.version));
  AuthorName->setText(FromUtf8(texts.authorName));
  Legal->setText(FromUtf8(texts.legal));
  PaintPureBlue(Legal);
  Comment->setText(FromUtf8(texts.comment));
  LabelLink->setText(FromUtf8(texts.link));
  FitDesktopFont(*this);
  // Read after FitDesktopFont, so the underline is added to the font the label has by then.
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
    // QDialog's own handler would reject the dialog on Escape; accepting the key also keeps it
    // from going on to the parent.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelLink && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The label still gets the release when the pointer has left it, so a press can be called off
    // by dragging away.
    if (mouse->button() == Qt::LeftButton &&
        LabelLink->rect().contains(mouse->position().toPoint())) {
      // No browser is no reason to close the window or the program.
      browser_.Open(homePage_);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vorbel
