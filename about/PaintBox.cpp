/*
 * Keeps the last picture handed over and redraws it from there whenever the widget needs painting.
 */
#include "about/PaintBox.h"

#include <QPainter>

namespace pivex::about {

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

void TPaintBox::CopyFrom(const QImage& picture) {
  // QImage shares its pixels until one side writes, so later drawing by the caller leaves this
  // picture unchanged.
  picture_ = picture;
  update();
  emit Copied();
}

void TPaintBox::Clear() {
  picture_ = QImage();
  update();
}

void TPaintBox::paintEvent(QPaintEvent* /*event*/) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

}  // namespace pivex::about
