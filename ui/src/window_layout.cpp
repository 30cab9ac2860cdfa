#include "window_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace vorbel {

namespace {

// Room a push button keeps around its caption: the bevel and the focus frame.
constexpr int kButtonMargin = 6;
// A frame's caption sits in its top edge between two short runs of it.
constexpr int kFrameMargin = 16;
// The smallest size the fit goes down to, in points.
constexpr double kSmallestPointSize = 6.0;

}  // namespace

QStringList ClippedCaptions(const QWidget& window) {
  QStringList clipped;
  const auto check = [&clipped](const QWidget* control, const QString& text, bool fits) {
    if (!fits) clipped << control->objectName() + ": " + text;
  };
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, label->width(), 10000),
                                           Qt::TextWordWrap | Qt::TextShowMnemonic |
                                               static_cast<int>(label->alignment()),
                                           label->text());
    check(label, label->text(),
          needed.width() <= label->width() && needed.height() <= label->height());
  }
  for (const QComboBox* list : window.findChildren<QComboBox*>()) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, list);
    for (int i = 0; i < list->count(); ++i) {
      check(list, list->itemText(i),
            QFontMetrics(list->font()).horizontalAdvance(list->itemText(i)) <= field.width());
    }
  }
  for (const QPushButton* button : window.findChildren<QPushButton*>()) {
    const QRect needed =
        QFontMetrics(button->font()).boundingRect(QRect(), Qt::TextShowMnemonic, button->text());
    check(button, button->text(), needed.width() + kButtonMargin <= button->width());
  }
  for (const QGroupBox* frame : window.findChildren<QGroupBox*>()) {
    check(frame, frame->title(),
          QFontMetrics(frame->font()).horizontalAdvance(frame->title()) + kFrameMargin <=
              frame->width());
  }
  // Check box captions wrap beside the box, as the boxes paint them.
  for (const QCheckBox* box : window.findChildren<QCheckBox*>()) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect caption = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    const QRect needed = QFontMetrics(box->font())
                             .boundingRect(QRect(0, 0, caption.width(), 1000),
                                           Qt::TextWordWrap | Qt::TextShowMnemonic, box->text());
    check(box, box->text(),
          needed.width() <= caption.width() && needed.height() <= caption.height());
  }
  return clipped;
}

void FitDesktopFont(QWidget& window) {
  QFont font = QApplication::font();
  // A font given in pixels is first taken to points, so one loop serves both.
  if (font.pointSizeF() <= 0) {
    font.setPointSizeF(font.pixelSize() * 72.0 / window.logicalDpiY());
  }
  for (double size = font.pointSizeF(); size >= kSmallestPointSize; size -= 0.5) {
    font.setPointSizeF(size);
    window.setFont(font);
    if (ClippedCaptions(window).isEmpty()) return;
  }
}

}  // namespace vorbel
