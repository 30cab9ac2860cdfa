// The windows are laid out in twips from the control table: 15 twips are one
// logical pixel, so Qt scales the layout on high-density screens.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "vorbel/qt/qt_seams.h"
#include "vorbel/window/control_table.h"

namespace vorbel {

inline int Twips(int twips) { return TwipsToPixels(twips); }

template <typename Control, typename Id>
Control* Place(Control* control, const ControlRow<Id>& row) {
  control->setObjectName(FromUtf8(row.name));
  control->setGeometry(Twips(row.left), Twips(row.top), Twips(row.width), Twips(row.height));
  return control;
}

// Labels wrap their text within their width.
inline QLabel* AlignedLabel(const QString& caption, Alignment alignment, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (alignment == Alignment::Right) horizontal = Qt::AlignRight;
  if (alignment == Alignment::Center) horizontal = Qt::AlignHCenter;
  label->setAlignment(horizontal | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

// The captions, list items and check box texts of `window` that its font
// does not show whole, each named "control: text".
QStringList ClippedCaptions(const QWidget& window);

// The desktop's own font, at its size when every caption fits; otherwise at
// the largest smaller size that fits them all (the layout was drawn for a
// small dialog font, and its controls keep their places and sizes).
void FitDesktopFont(QWidget& window);

}  // namespace vorbel
