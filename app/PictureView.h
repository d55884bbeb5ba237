#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <optional>

#include "engine/picture/ShownPicture.h"

class QMouseEvent;
class QMoveEvent;
class QPaintEvent;

namespace pivex::app {

// The image control: shows its picture unscaled from its top-left corner,
// clipped to its own size, and reports pointer moves and clicks in its own
// pixel coordinates. Moves are reported with or without a button held, and
// while a press that began on it is held they go on outside it. When the
// picture moves under a pointer that stays (a scroll), the pixel now under
// the pointer is reported as a move.
class PictureView : public QWidget {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);

  // Shows `shown` (which must outlive the control, or be replaced first) in
  // an area of its width and height (negative sides count as 0). Call it
  // again whenever the picture or the area changed.
  void SetPicture(const engine::ShownPicture* shown);

  // The pixel under the pointer when it is over the control, else the last
  // one reported, else nothing.
  std::optional<QPoint> PointerPixel() const;

  // Puts the pointer on pixel `at` and reports the move there at once, as
  // the platform reports a pointer that moved (which some do not do for a
  // pointer moved by the program).
  void PutPointerOn(QPoint at);

 signals:
  void MouseMoved(int x, int y);
  // The primary button was pressed and released over the control.
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void Report(QPoint at);

  const engine::ShownPicture* shown_ = nullptr;
  QImage buffer_;  // the part painted, converted for the screen
  bool primaryPressed_ = false;
  std::optional<QPoint> lastReported_;
};

}  // namespace pivex::app
