#include "app/PictureView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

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

void PictureView::SetPicture(QImage image, QSize area) {
  picture_ = std::move(image);
  resize(std::max(area.width(), 0), std::max(area.height(), 0));
  update();
}

void PictureView::paintEvent(QPaintEvent* event) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setClipRect(event->rect());
  painter.drawImage(0, 0, picture_);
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
