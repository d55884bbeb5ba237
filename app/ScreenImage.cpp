#include "app/ScreenImage.h"

#include <algorithm>
#include <cstdint>

#include "engine/picture/PixelRead.h"

namespace pivex::app {

ScreenPart ScreenImage(const engine::ShownPicture& shown, const QRect& rect, QImage& buffer) {
  const engine::Picture& bitmap = shown.bitmap;
  const std::int32_t width = std::min(std::max(shown.width, 0), bitmap.width());
  const std::int32_t height = std::min(std::max(shown.height, 0), bitmap.height());
  const QRect part = rect & QRect(0, 0, width, height);
  if (part.isEmpty()) return {};
  if (buffer.width() < part.width() || buffer.height() < part.height() ||
      buffer.format() != QImage::Format_RGB32) {
    buffer = QImage(std::max(part.width(), buffer.width()),
                    std::max(part.height(), buffer.height()), QImage::Format_RGB32);
    if (buffer.isNull()) return {};  // no memory for the screen's copy
  }
  // QImage's RGB32 rows hold 0xFFRRGGBB words.
  const engine::BgrRowReader rows(bitmap);
  for (int y = part.top(); y <= part.bottom(); ++y) {
    rows.ReadWords(y, part.left(), part.width(),
                   reinterpret_cast<std::uint32_t*>(buffer.scanLine(y - part.top())));
  }
  return {buffer, QRect(0, 0, part.width(), part.height()), part};
}

}  // namespace pivex::app
