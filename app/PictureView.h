#pragma once

#include <QImage>
#include <QWidget>

#include "engine/picture/ShownPicture.h"

class QMouseEvent;
class QPaintEvent;

namespace pivex::app {

// The image control: shows its picture unscaled from its top-left corner,
// clipped to its own size, and reports pointer moves and clicks in its own
// pixel coordinates. Moves are reported with or without a button held, and
// while a press that began on it is held they go on outside it.
class PictureView : public QWidget {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);

  // Shows `shown` (which must outlive the control, or be replaced first) in
  // an area of its width and height (negative sides count as 0). Call it
  // again whenever the picture or the area changed.
  void SetPicture(const engine::ShownPicture* shown);

 signals:
  void MouseMoved(int x, int y);
  // The primary button was pressed and released over the control.
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const engine::ShownPicture* shown_ = nullptr;
  QImage buffer_;  // the part painted, converted for the screen
  bool primaryPressed_ = false;
};

}  // namespace pivex::app
