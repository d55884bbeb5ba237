#include "app/PictureView.h"

#include "app/ScreenImage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QRgb>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace pivex::app {

namespace {

QPoint PixelOf(const QMouseEvent* event) {
  const QPointF p = event->position();
  return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

// On a scaled screen Qt reports the pointer in whole window pixels: the
// screen pixel d under the hot spot becomes the nearest whole multiple of the
// scale, qRound(d / scale). So that the pixel learned is the pixel pointed
// at, a screen pixel shows the picture pixel the pointer reports there.
int ReportedAt(qreal logical) {
  return qRound(logical);
}

// A screen reader hears the control as a picture.
QAccessibleInterface* PictureForReaders(const QString& className, QObject* object) {
  if (className != QLatin1String(PictureView::staticMetaObject.className()) ||
      !object->isWidgetType()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

// Where the painter draws unscaled into 32-bit memory (a window's backing
// store, a grabbed pixmap), the pixels of `asked` (in the control's pixels)
// are converted straight into it, within the painter's clip: no copy of the
// part is made and then copied again. Returns false where the painter draws
// otherwise, having drawn nothing.
bool ConvertInPlace(QPainter& painter, const QRegion& asked, const engine::ShownPicture& shown) {
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
       format != QImage::Format_ARGB32_Premultiplied) ||
      image->devicePixelRatio() != 1.0 || !image->isDetached()) {
    return false;
  }
  const QTransform toDevice = painter.deviceTransform();
  const QPoint offset(qRound(toDevice.dx()), qRound(toDevice.dy()));
  if (toDevice.type() > QTransform::TxTranslate || QPointF(offset) != toDevice.map(QPointF()) ||
      painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    return false;
  }
  QRegion region = asked & ShownPixels(shown);
  if (painter.hasClipping()) region &= painter.clipRegion();
  region.translate(offset);
  region &= image->rect();
  const QRegion systemClip = engine->systemClip();
  if (!systemClip.isEmpty()) region &= systemClip;
  const auto bytesPerLine = static_cast<std::size_t>(image->bytesPerLine());
  for (const QRect& rect : region) {
    WriteScreenWords(
        shown, rect.translated(-offset),
        image->scanLine(rect.top()) + std::size_t{4} * static_cast<std::size_t>(rect.left()),
        bytesPerLine);
  }
  return true;
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PictureForReaders);
    return true;
  }();
  static_cast<void>(factoryInstalled);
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
  QPainter painter(this);
  const QTransform toScreen = painter.deviceTransform();
  const bool scaled = toScreen.type() > QTransform::TxTranslate;
  // Only what needs painting is converted: a series run repaints each
  // picture once, and a large picture shows only its visible part. On a
  // scaled screen a screen pixel at the edge of the part can show the
  // picture pixel next to it.
  if (!scaled && ConvertInPlace(painter, event->region(), *shown_)) return;
  const QRect wanted = scaled ? event->rect().adjusted(-1, -1, 1, 1) : event->rect();
  const ScreenPart part = ScreenImage(*shown_, wanted, buffer_);
  if (part.target.isEmpty()) return;
  if (!scaled) {
    painter.drawImage(part.target.topLeft(), part.image, part.source);
    return;
  }
  // On a scaled screen each screen pixel shows the picture pixel that the
  // pointer reports on it (ReportedAt), so that what is learned is what is
  // pointed at. A screen pixel at the edge of the visible part where the
  // pointer reports a position outside it (on the scroll bar beside, or the
  // band above) shows no picture: the pointer there cannot learn it.
  const QRect visible = visibleRegion().boundingRect();
  bool invertible = false;
  const QTransform fromScreen = toScreen.inverted(&invertible);
  if (!invertible) return;
  const QRect screenRect = toScreen.mapRect(QRectF(part.target)).toAlignedRect();
  QImage onScreen(screenRect.size(), QImage::Format_ARGB32_Premultiplied);
  if (onScreen.isNull()) return;
  onScreen.fill(palette().color(backgroundRole()));
  std::vector<int> columns(static_cast<std::size_t>(screenRect.width()));
  for (int i = 0; i < screenRect.width(); ++i) {
    const qreal x = fromScreen.map(QPointF(screenRect.left() + i, 0)).x();
    const int reported = ReportedAt(x);
    columns[static_cast<std::size_t>(i)] = reported >= visible.left() && reported <= visible.right()
                                               ? reported - part.target.left()
                                               : -1;
  }
  for (int j = 0; j < screenRect.height(); ++j) {
    const qreal y = fromScreen.map(QPointF(0, screenRect.top() + j)).y();
    const int reported = ReportedAt(y);
    if (reported < visible.top() || reported > visible.bottom()) continue;
    const int row = reported - part.target.top();
    if (row < 0 || row >= part.target.height()) continue;
    const auto* source = reinterpret_cast<const QRgb*>(part.image.constScanLine(row));
    auto* target = reinterpret_cast<QRgb*>(onScreen.scanLine(j));
    for (int i = 0; i < screenRect.width(); ++i) {
      const int column = columns[static_cast<std::size_t>(i)];
      if (column >= 0 && column < part.target.width()) target[i] = source[column];
    }
  }
  // Drawn at the screen's own ratio, the image lands pixel for pixel.
  onScreen.setDevicePixelRatio(devicePixelRatioF());
  painter.drawImage(fromScreen.map(QPointF(screenRect.topLeft())), onScreen);
}

void PictureView::Report(QPoint at) {
  lastReported_ = at;
  emit MouseMoved(at.x(), at.y());
}

std::optional<QPoint> PictureView::PointerPixel() const {
  const QPoint at = mapFromGlobal(QCursor::pos());
  if (rect().contains(at)) return at;
  return lastReported_;
}

void PictureView::PutPointerOn(QPoint at) {
  QCursor::setPos(screen(), mapToGlobal(at));
  Report(at);
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
  Report(PixelOf(event));
}

void PictureView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Scrolled under a pointer that stays over the picture, or that holds a
  // press begun on it: the pixel under the pointer has changed.
  const QPoint at = mapFromGlobal(QCursor::pos());
  if (primaryPressed_ || (underMouse() && rect().contains(at))) Report(at);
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
