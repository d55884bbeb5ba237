#include "engine/crop/Crop.h"

#include <algorithm>
#include <cstring>

#include "engine/base/IntegerText.h"

namespace pivex::engine {
inline namespace crop {

namespace {

// Bits of a row are numbered from the high bit of its first byte down, the
// order in which 1- and 4-bit pixels are packed.
bool GetBit(const std::uint8_t* bytes, std::uint64_t bit) {
  return (bytes[bit >> 3] >> (7 - (bit & 7))) & 1u;
}

void PutBit(std::uint8_t* bytes, std::uint64_t bit, bool on) {
  const auto mask = static_cast<std::uint8_t>(0x80u >> (bit & 7));
  std::uint8_t& b = bytes[bit >> 3];
  b = static_cast<std::uint8_t>(on ? (b | mask) : (b & ~mask));
}

// Copies `count` bits from bit `from` of src to bit `to` of dst, leaving the
// other bits of dst as they are. src and dst may be the same row when
// to <= from: each byte is read before it is overwritten.
void CopyBits(const std::uint8_t* src, std::uint64_t from, std::uint8_t* dst, std::uint64_t to,
              std::uint64_t count) {
  while (count > 0 && (to & 7) != 0) {
    PutBit(dst, to++, GetBit(src, from++));
    --count;
  }
  const std::uint64_t bytes = count >> 3;
  const unsigned shift = static_cast<unsigned>(from & 7);
  std::uint8_t* out = dst + (to >> 3);
  const std::uint8_t* in = src + (from >> 3);
  if (shift == 0) {
    std::memmove(out, in, bytes);
  } else {
    for (std::uint64_t i = 0; i < bytes; ++i)
      out[i] = static_cast<std::uint8_t>((in[i] << shift) | (in[i + 1] >> (8 - shift)));
  }
  from += bytes * 8;
  to += bytes * 8;
  count -= bytes * 8;
  while (count > 0) {
    PutBit(dst, to++, GetBit(src, from++));
    --count;
  }
}

// Copies `count` pixels from column sx of one row to column dx of another (or
// of the same row when dx <= sx).
void CopyPixels(const std::uint8_t* src, std::int64_t sx, std::uint8_t* dst, std::int64_t dx,
                std::int64_t count, std::uint16_t bitCount) {
  if (bitCount % 8 == 0) {
    const std::size_t size = bitCount / 8;
    std::memmove(dst + static_cast<std::size_t>(dx) * size,
                 src + static_cast<std::size_t>(sx) * size, static_cast<std::size_t>(count) * size);
  } else {
    CopyBits(src, static_cast<std::uint64_t>(sx) * bitCount, dst,
             static_cast<std::uint64_t>(dx) * bitCount,
             static_cast<std::uint64_t>(count) * bitCount);
  }
}

// Copies the width x height pixels from (left, top) to (0, 0) as they stood
// before the copy. Only pixels with both ends inside the bitmap are copied.
void CopyToOrigin(Picture& picture, std::int64_t left, std::int64_t top, std::int64_t width,
                  std::int64_t height) {
  if (width <= 0 || height <= 0) return;
  const std::int64_t bitmapWidth = picture.width(), bitmapHeight = picture.height();
  // Destination columns [x0, x1) and rows [y0, y1) whose two ends lie inside.
  const std::int64_t x0 = std::max<std::int64_t>(0, -left);
  const std::int64_t x1 = std::min({width, bitmapWidth, bitmapWidth - left});
  const std::int64_t y0 = std::max<std::int64_t>(0, -top);
  const std::int64_t y1 = std::min({height, bitmapHeight, bitmapHeight - top});
  if (x0 >= x1 || y0 >= y1) return;

  // With the source right of and below the destination, copying rows from the
  // top, each from its left end, reads every pixel before it is overwritten.
  // Otherwise the pixels are taken from a snapshot.
  Picture snapshot;
  const Picture* source = &picture;
  if (left < 0 || top < 0) {
    snapshot = picture;
    source = &snapshot;
  }
  const std::uint16_t bitCount = picture.format().bitCount;
  for (std::int64_t y = y0; y < y1; ++y) {
    CopyPixels(source->row(static_cast<std::int32_t>(top + y)), left + x0,
               picture.row(static_cast<std::int32_t>(y)), x0, x1 - x0, bitCount);
  }
  // The low plane, when the picture has one, moves with the pixels.
  const auto lowBits = static_cast<std::uint16_t>(8 * picture.lowBytesPerPixel());
  if (lowBits == 0) return;
  for (std::int64_t y = y0; y < y1; ++y) {
    CopyPixels(source->lowRow(static_cast<std::int32_t>(top + y)), left + x0,
               picture.lowRow(static_cast<std::int32_t>(y)), x0, x1 - x0, lowBits);
  }
}

// right - left as a signed 32-bit size: the fields hold any 32-bit values and
// the area's size is a 32-bit number, so the difference wraps instead of
// overflowing; the copy itself uses the exact difference.
std::int32_t Extent(std::int32_t low, std::int32_t high) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(high) -
                                   static_cast<std::uint32_t>(low));
}

}  // namespace

std::int32_t CropWidth(const CropRect& rect) {
  return Extent(rect.left, rect.right);
}

std::int32_t CropHeight(const CropRect& rect) {
  return Extent(rect.top, rect.bottom);
}

CropRect CropRectFromFields(const CornerFields& fields) {
  CropRect rect;
  rect.left = ToInteger(fields.X(Corner::HG));
  rect.left = std::min(rect.left, ToInteger(fields.X(Corner::BG)));
  rect.top = ToInteger(fields.Y(Corner::HG));
  rect.top = std::min(rect.top, ToInteger(fields.Y(Corner::HD)));
  rect.right = ToInteger(fields.X(Corner::BD));
  rect.right = std::max(rect.right, ToInteger(fields.X(Corner::HD)));
  rect.bottom = ToInteger(fields.Y(Corner::BD));
  rect.bottom = std::max(rect.bottom, ToInteger(fields.Y(Corner::BG)));
  return rect;
}

void ApplyCrop(ShownPicture& shown, const CropRect& rect) {
  CopyToOrigin(shown.bitmap, rect.left, rect.top, std::int64_t{rect.right} - rect.left,
               std::int64_t{rect.bottom} - rect.top);
  shown.width = CropWidth(rect);
  shown.height = CropHeight(rect);
}

CropRect Resultat(ShownPicture& shown, const CornerFields& fields) {
  const CropRect rect = CropRectFromFields(fields);
  ApplyCrop(shown, rect);
  return rect;
}

}  // namespace crop
}  // namespace pivex::engine
