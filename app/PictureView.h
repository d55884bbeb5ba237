#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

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

  // Shows `image` in an area of `area` pixels (negative sides count as 0).
  void SetPicture(QImage image, QSize area);
  const QImage& picture() const { return picture_; }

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
  QImage picture_;
  bool primaryPressed_ = false;
};

}  // namespace pivex::app
