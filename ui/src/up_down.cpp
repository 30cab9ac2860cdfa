/*
 * Steps an integer within a range by two stacked arrow buttons, the Up and Down keys or the wheel.
 * All of these go through stepBy, which hands a bounded target to setValue. Only there does value_
 * change and valueChanged go out, so a step at a limit stays silent.
 */
#include "vorbel/qt/up_down.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

namespace vorbel {

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  // The control takes the focus as a whole, not its halves.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(MakeArrow(this, Qt::UpArrow)), down_(MakeArrow(this, Qt::DownArrow)) {
  setFocusPolicy(Qt::StrongFocus);
  connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
  connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void UpDown::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  // std::clamp needs its lower bound not above its upper, so an inverted range collapses: (5, 2)
  // becomes 5 to 5.
  maximum_ = std::max(minimum, maximum);
  // Pulls the current value into the new range, signalling only if it moves.
  setValue(value_);
}

void UpDown::setValue(int value) {
  const int bounded = std::clamp(value, minimum_, maximum_);
  if (bounded == value_) return;
  value_ = bounded;
  emit valueChanged(value_);
}

void UpDown::stepBy(int steps) {
  // Widened so a step at either end of int cannot overflow.
  const long long target = static_cast<long long>(value_) + steps;
  setValue(static_cast<int>(std::clamp<long long>(target, minimum_, maximum_)));
}

void UpDown::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      stepBy(1);
      break;
    case Qt::Key_Down:
      stepBy(-1);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void UpDown::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // One step per event, however large the delta.
  if (delta != 0) stepBy(delta > 0 ? 1 : -1);
  event->accept();
}

void UpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  // The lower arrow takes an odd pixel: height 25 splits into 12 and 13.
  down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace vorbel
