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
Control* Place(Control* control, const ControlSpec<Id>& spec) {
  control->setObjectName(FromUtf8(spec.name));
  control->setGeometry(Twips(spec.left), Twips(spec.top), Twips(spec.width), Twips(spec.height));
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
