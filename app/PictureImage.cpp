/*
 * Converts the wanted part of a picture to opaque 32-bit pixels in a buffer that the caller keeps
 * between calls. ScreenImage clips the request, grows the buffer if needed and has a RowConverter
 * fill it row by row. The converter settles the colour table and the mask test once per picture,
 * then picks a path by bit depth for each row.
 */
#include "app/PictureImage.h"

#include <QRgb>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/PixelRead.h"

namespace pivex::app {

namespace {

#if defined(__GNUC__) && defined(__x86_64__)
// Four pixels at a time: 16 bytes read, of which the first 12 are the four
// pixels' blue, green and red.
__attribute__((target("ssse3"))) std::size_t Convert24Ssse3(const std::uint8_t* row,
                                                            std::size_t width, QRgb* out) {
  // An index of -1 makes the shuffle write a zero byte, which leaves room for the alpha ORed in
  // afterwards.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t x = 0;
  // Five remaining pixels are only 15 bytes, one short of the load, hence 6. With width 10 the
  // loop runs at x = 0 and 4 and returns 8, leaving two pixels to the caller.
  for (; x + 6 <= width; x += 4) {  // the 16 bytes read lie inside the row
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_or_si128(_mm_shuffle_epi8(bytes, spread), alpha));
  }
  return x;
}
#endif

// 24-bit pixels (blue, green, red) as 0xFFRRGGBB words.
void Convert24(const std::uint8_t* row, std::size_t width, QRgb* out) {
  std::size_t x = 0;
#if defined(__GNUC__) && defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) x = Convert24Ssse3(row, width, out);
#endif
  // Finishes the tail, or does the whole row when x is still 0 because the processor lacks SSSE3.
  for (; x < width; ++x) out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

// A row's pixels as the screen takes them without converting them again:
// 32-bit words 0xFFRRGGBB.
class RowConverter {
 public:
  explicit RowConverter(const engine::Picture& bitmap) : bitmap_(bitmap), rows_(bitmap) {
    const engine::PictureFormat& format = bitmap.format();
    if (format.bitCount == 8) {
      // A pixel byte can be any value up to 255, so entries beyond a shorter colour table stay
      // opaque black.
      table_.fill(qRgb(0, 0, 0));
      const std::size_t n = std::min<std::size_t>(format.colourTable.size(), table_.size());
      for (std::size_t i = 0; i < n; ++i) {
        const engine::TableColour& c = format.colourTable[i];
        table_[i] = qRgb(c.red, c.green, c.blue);
      }
    }
    const engine::ChannelMasks masks = engine::EffectiveMasks(format);
    plain32_ = format.bitCount == 32 && masks.red == 0xFF0000 && masks.green == 0xFF00 &&
               masks.blue == 0xFF;
  }

  // `width` pixels of row y from column `left` on.
  void Convert(std::int32_t y, std::int32_t left, std::int32_t width, QRgb* out) {
    const std::uint8_t* row = bitmap_.row(y);
    const auto w = static_cast<std::size_t>(width);
    switch (bitmap_.format().bitCount) {
      case 24:
        Convert24(row + static_cast<std::size_t>(left) * 3, w, out);
        return;
      case 8:
        row += left;
        for (std::size_t x = 0; x < w; ++x) out[x] = table_[row[x]];
        return;
      default:
        break;
    }
    if (plain32_) {
      row += static_cast<std::size_t>(left) * 4;
      for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t v = 0;
        std::memcpy(&v, row + 4 * x, 4);  // little-endian host
        // The pixel's top byte is dropped and replaced by full opacity.
        out[x] = 0xFF000000u | (v & 0xFFFFFFu);
      }
      return;
    }
    // Remaining formats go through packed blue, green, red triples; the scratch row is reused from
    // row to row.
    bgr_.resize(w * 3);
    rows_.Read(y, left, width, bgr_.data());
    for (std::size_t x = 0; x < w; ++x)
      out[x] = qRgb(bgr_[3 * x + 2], bgr_[3 * x + 1], bgr_[3 * x]);
  }

 private:
  const engine::Picture& bitmap_;
  engine::BgrRowReader rows_;  // the other formats
  std::array<QRgb, 256> table_{};
  bool plain32_ = false;
  std::vector<std::uint8_t> bgr_;
};

}  // namespace

ScreenPart ScreenImage(const engine::ShownPicture& shown, const QRect& rect, QImage& buffer) {
  const engine::Picture& bitmap = shown.bitmap;
  const std::int32_t width = std::min(std::max(shown.width, 0), bitmap.width());
  const std::int32_t height = std::min(std::max(shown.height, 0), bitmap.height());
  // With a shown width of 105, a bitmap 80 wide and a request for columns 50 to 149, columns 50 to
  // 79 remain.
  const QRect part = rect & QRect(0, 0, width, height);
  if (part.isEmpty()) return {};
  // Each side only grows, so smaller repaints reuse the memory; the buffer may therefore be larger
  // than the part.
  if (buffer.width() < part.width() || buffer.height() < part.height() ||
      buffer.format() != QImage::Format_RGB32) {
    buffer = QImage(std::max(part.width(), buffer.width()),
                    std::max(part.height(), buffer.height()), QImage::Format_RGB32);
    if (buffer.isNull()) return {};  // no memory for the screen's copy
  }
  RowConverter converter(bitmap);
  // QRect's bottom() is the last row inside, hence <=.
  for (int y = part.top(); y <= part.bottom(); ++y) {
    converter.Convert(y, part.left(), part.width(),
                      reinterpret_cast<QRgb*>(buffer.scanLine(y - part.top())));
  }
  // The first rectangle locates the pixels in the buffer, the second in the picture.
  return {buffer, QRect(0, 0, part.width(), part.height()), part};
}

}  // namespace pivex::app
