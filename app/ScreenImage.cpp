#include "app/ScreenImage.h"

#include <algorithm>
#include <cstdint>

#include "engine/picture/PixelRead.h"

namespace pivex::app {

QRect ShownPixels(const engine::ShownPicture& shown) {
  const engine::Picture& bitmap = shown.bitmap;
  return {0, 0, std::min(std::max(shown.width, 0), bitmap.width()),
          std::min(std::max(shown.height, 0), bitmap.height())};
}

void WriteScreenWords(const engine::ShownPicture& shown, const QRect& part, uchar* out,
                      std::size_t bytesPerLine) {
  if (part.isEmpty()) return;
  const engine::BgrRowReader rows(shown.bitmap);
  for (int y = part.top(); y <= part.bottom(); ++y, out += bytesPerLine)
    rows.ReadWords(y, part.left(), part.width(), reinterpret_cast<std::uint32_t*>(out));
}

ScreenPart ScreenImage(const engine::ShownPicture& shown, const QRect& rect, QImage& buffer) {
  const QRect part = rect & ShownPixels(shown);
  if (part.isEmpty()) return {};
  if (buffer.width() < part.width() || buffer.height() < part.height() ||
      buffer.format() != QImage::Format_RGB32) {
    buffer = QImage(std::max(part.width(), buffer.width()),
                    std::max(part.height(), buffer.height()), QImage::Format_RGB32);
    if (buffer.isNull()) return {};  // no memory for the screen's copy
  }
  // QImage's RGB32 rows hold 0xFFRRGGBB words.
  WriteScreenWords(shown, part, buffer.bits(), static_cast<std::size_t>(buffer.bytesPerLine()));
  return {buffer, QRect(0, 0, part.width(), part.height()), part};
}

}  // namespace pivex::app
