#include "app/ScreenImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/picture/PixelRead.h"

namespace pivex::app {

namespace {

// The rows of a part are converted a band at a time, each band's bytes first
// read with a plain copy (into memory of the thread's own, not used after).
// The picture shown was mostly just written by another thread: a copy brings
// such memory to this processor much faster than the conversion's own reads
// do, and the conversion then finds the rows at hand (a 791 x 392 part of an
// 8-bit picture: about 0.10 ms instead of 0.17).
constexpr int kBandRows = 16;

void FetchBand(const engine::Picture& bitmap, int top, int bottom, std::size_t fromByte,
               std::size_t toByte) {
  // Each row lands in a place of its own: every copy is kept, none can be
  // left out as unread.
  thread_local std::vector<std::uint8_t> landing;
  const std::size_t length = toByte - fromByte;
  landing.resize(length * static_cast<std::size_t>(kBandRows));
  std::uint8_t* to = landing.data();
  for (int y = top; y <= bottom; ++y, to += length)
    std::memcpy(to, bitmap.row(y) + fromByte, length);
}

}  // namespace

QRect ShownPixels(const engine::ShownPicture& shown) {
  const engine::Picture& bitmap = shown.bitmap;
  return {0, 0, std::min(std::max(shown.width, 0), bitmap.width()),
          std::min(std::max(shown.height, 0), bitmap.height())};
}

void WriteScreenWords(const engine::ShownPicture& shown, const QRect& part, uchar* out,
                      std::size_t bytesPerLine) {
  if (part.isEmpty()) return;
  const engine::Picture& bitmap = shown.bitmap;
  const std::size_t bits = bitmap.format().bitCount;
  const std::size_t fromByte = static_cast<std::size_t>(part.left()) * bits / 8;
  const std::size_t toByte = (static_cast<std::size_t>(part.right() + 1) * bits + 7) / 8;
  const engine::BgrRowReader rows(bitmap);
  for (int top = part.top(); top <= part.bottom(); top += kBandRows) {
    const int bottom = std::min(part.bottom(), top + kBandRows - 1);
    FetchBand(bitmap, top, bottom, fromByte, toByte);
    for (int y = top; y <= bottom; ++y, out += bytesPerLine)
      rows.ReadWords(y, part.left(), part.width(), reinterpret_cast<std::uint32_t*>(out));
  }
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
