#include "app/PictureImage.h"

#include <algorithm>

#include "engine/PixelRead.h"

namespace pivex::app {

ScreenPart ScreenImage(const engine::ShownPicture& shown, const QRect& rect, QImage& buffer) {
  const engine::Picture& bitmap = shown.bitmap;
  const std::int32_t width = std::min(std::max(shown.width, 0), bitmap.width());
  const std::int32_t height = std::min(std::max(shown.height, 0), bitmap.height());
  const QRect part = rect & QRect(0, 0, width, height);
  if (part.isEmpty()) return {};
  if (bitmap.format().bitCount == 24) {
    // BMP rows are 32-bit aligned, as a QImage's must be: no copy at all.
    return {QImage(bitmap.data(), bitmap.width(), bitmap.height(),
                   static_cast<qsizetype>(bitmap.stride()), QImage::Format_BGR888),
            part, part};
  }
  // The part's rows, from column 0 to its right edge.
  const int columns = part.right() + 1;
  if (buffer.width() < columns || buffer.height() < part.height()) {
    buffer = QImage(std::max(columns, buffer.width()), std::max(part.height(), buffer.height()),
                    QImage::Format_BGR888);
    if (buffer.isNull()) return {};  // no memory for the screen's copy
  }
  for (int y = part.top(); y <= part.bottom(); ++y) {
    engine::ReadRowBgr(bitmap, y, columns, buffer.scanLine(y - part.top()));
  }
  return {buffer, QRect(part.left(), 0, part.width(), part.height()), part};
}

}  // namespace pivex::app
