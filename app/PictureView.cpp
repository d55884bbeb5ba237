#include "app/PictureView.h"

#include "app/PictureImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pivex::app {

namespace {

QPoint PixelOf(const QMouseEvent* event) {
  const QPointF p = event->position();
  return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureView::SetPicture(const engine::ShownPicture* shown) {
  shown_ = shown;
  if (shown_ != nullptr) resize(std::max(shown_->width, 0), std::max(shown_->height, 0));
  // A picture that fills the control is painted without the background
  // first; an area larger than the bitmap shows the background beyond it.
  setAttribute(Qt::WA_OpaquePaintEvent, shown_ != nullptr &&
                                            shown_->width <= shown_->bitmap.width() &&
                                            shown_->height <= shown_->bitmap.height());
  update();
}

void PictureView::paintEvent(QPaintEvent* event) {
  if (shown_ == nullptr) return;
  // Only what needs painting is converted: a series run repaints each
  // picture once, and a large picture shows only its visible part.
  const ScreenPart part = ScreenImage(*shown_, event->rect(), buffer_);
  if (part.target.isEmpty()) return;
  QPainter painter(this);
  painter.drawImage(part.target.topLeft(), part.image, part.source);
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = PixelOf(event);
  emit MouseMoved(p.x(), p.y());
}

void PictureView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) primaryPressed_ = true;
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool click = primaryPressed_ && rect().contains(PixelOf(event));
  primaryPressed_ = false;
  if (click) emit Clicked();
}

}  // namespace pivex::app
