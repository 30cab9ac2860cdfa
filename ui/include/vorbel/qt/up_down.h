// An up-down control: two arrow buttons and a value, with no text of its
// own. It sits beside a box that shows the value.
#pragma once

#include <QWidget>

class QToolButton;

namespace vorbel {

class UpDown : public QWidget {
  Q_OBJECT

 public:
  explicit UpDown(QWidget* parent = nullptr);

  int value() const { return value_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  void setRange(int minimum, int maximum);

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 public slots:
  // Clamped to the range; valueChanged fires for every change, also one the
  // program makes.
  void setValue(int value);
  void stepBy(int steps);

 signals:
  void valueChanged(int value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
  int value_ = 0;
  int minimum_ = 0;
  int maximum_ = 99;
};

}  // namespace vorbel
