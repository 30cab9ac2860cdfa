// The windows are laid out in twips from the control table: 15 twips are one
// logical pixel, so Qt scales the layout on high-density screens.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "vorbel/control_table.h"
#include "vorbel/qt_seams.h"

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

// The layout was drawn for a small dialog font: at 10 logical pixels, a sans
// serif of these metrics fits every caption and list item.
inline QFont WindowFont() {
  QFont font;
  font.setFamilies({"Liberation Sans", "Arial", "Helvetica"});
  font.setPixelSize(10);
  return font;
}

}  // namespace vorbel
