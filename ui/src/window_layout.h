// The windows are laid out in twips, as designed: 15 twips are one logical
// pixel, so Qt scales the layout on high-density screens.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QtMath>

namespace vorbel {

inline int Twips(int twips) { return qRound(twips / 15.0); }

template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(name);
  control->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
  return control;
}

inline QLabel* WrapLabel(const QString& caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

inline QLabel* RightLabel(const QString& caption, QWidget* parent) {
  auto* label = WrapLabel(caption, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignTop);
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
