/*
 * Draws a panel's frame by hand: the constructor reserves a margin on each side, and paintEvent
 * fills that band with a border line and two bevels. Both use the same constants, so contents
 * placed in contentsRect() stay clear of the frame.
 */
#include "about/BevelPanel.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace pivex::about {

TBevelPanel::TBevelPanel(QWidget* parent) : QFrame(parent) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  setFrameShape(QFrame::NoFrame);
  // kInset is 1 + 2 * 3 = 7, so a 321 x 184 panel leaves 307 x 170 inside.
  setContentsMargins(kInset, kInset, kInset, kInset);
}

void TBevelPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QPalette& colours = palette();
  painter.setPen(colours.color(QPalette::WindowText));
  // A one-pixel outline extends one pixel past the rectangle's width and height, hence the -1.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect outer = rect().adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
  qDrawShadePanel(&painter, outer, colours, false, kBevelWidth);
  const QRect inner = outer.adjusted(kBevelWidth, kBevelWidth, -kBevelWidth, -kBevelWidth);
  qDrawShadePanel(&painter, inner, colours, true, kBevelWidth);
}

}  // namespace pivex::about
