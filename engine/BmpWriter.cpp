#include "engine/BmpWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "engine/BmpFormat.h"
#include "engine/Failure.h"
#include "engine/HugePages.h"
#include "engine/Messages.h"
#include "engine/PixelRead.h"

namespace pivex::engine {

namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Writes `count` colour-table entries of `entrySize` bytes (blue, green, red
// and, for 4 bytes, a zero); entries past the picture's table are zero.
std::uint8_t* PutColourTable(std::uint8_t* p, const std::vector<TableColour>& table,
                             std::size_t count, std::size_t entrySize) {
  for (std::size_t i = 0; i < count; ++i) {
    const TableColour c = i < table.size() ? table[i] : TableColour{};
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
    if (entrySize == 4) p[3] = 0;
    p += entrySize;
  }
  return p;
}

}  // namespace

void EncodeBmp(const Picture& picture, std::int32_t width, std::int32_t height,
               std::vector<std::uint8_t>& out) {
  if (width <= 0 || height <= 0 || width > picture.width() || height > picture.height()) {
    out.clear();
    if (width <= 0 || height <= 0) return;
    throw Failure(messages::kSystemResources);
  }

  const PictureFormat& format = picture.format();
  const std::uint16_t bitCount = format.bitCount;
  const bool palette = bitCount <= 8;
  // The core header holds 16-bit sizes; a larger crop is written with an
  // info header instead of losing its size.
  const bool os2 = format.headerKind == HeaderKind::Os2 && width <= 0xFFFF && height <= 0xFFFF;
  const bool withMasks =
      !os2 && (bitCount == 16 || bitCount == 32) && format.compression == Compression::BitFields;

  // Palette files carry one entry per possible index: entries past that
  // cannot be reached, and a palette file without a table would be read as
  // if it had a full one.
  const std::size_t paletteSize = std::size_t{1} << (palette ? bitCount : 0);
  std::size_t entries = 0;
  std::size_t entrySize = 4;
  if (os2) {
    entrySize = 3;
    entries = palette ? paletteSize : 0;
  } else if (palette) {
    entries =
        format.colourTable.empty() ? paletteSize : std::min(format.colourTable.size(), paletteSize);
  } else {
    entries = format.colourTable.size();
  }

  const std::size_t headerSize = os2 ? kCoreHeaderSize : kInfoHeaderSize;
  const std::size_t offBits =
      kFileHeaderSize + headerSize + (withMasks ? kMasksSize : 0) + entries * entrySize;
  const std::size_t rowLength = Picture::RowLength(width, bitCount);
  const std::size_t imageSize = rowLength * static_cast<std::size_t>(height);
  const std::size_t fileSize = offBits + imageSize;
  if (fileSize > std::numeric_limits<std::uint32_t>::max())
    throw Failure(messages::kSystemResources);

  // Every byte is written below: the bytes kept from the last use need no
  // clearing. Some room to spare keeps a slightly larger crop from moving the
  // memory to fresh pages.
  if (out.capacity() < fileSize) {
    out.clear();
    ReserveFresh(out, fileSize + fileSize / 8);
  }
  out.resize(fileSize);
  std::uint8_t* p = out.data();

  // File header.
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, static_cast<std::uint32_t>(fileSize));
  Put32(p + 6, 0);  // both reserved words
  Put32(p + 10, static_cast<std::uint32_t>(offBits));
  p += kFileHeaderSize;

  if (os2) {
    Put32(p, kCoreHeaderSize);
    Put16(p + 4, static_cast<std::uint32_t>(width));
    Put16(p + 6, static_cast<std::uint32_t>(height));
    Put16(p + 8, 1);
    Put16(p + 10, bitCount);
  } else {
    Put32(p, kInfoHeaderSize);
    Put32(p + 4, static_cast<std::uint32_t>(width));
    Put32(p + 8, static_cast<std::uint32_t>(height));
    Put16(p + 12, 1);
    Put16(p + 14, bitCount);
    Put32(p + 16, withMasks ? kBiBitFields : kBiRgb);
    Put32(p + 20, static_cast<std::uint32_t>(imageSize));
    Put32(p + 24, static_cast<std::uint32_t>(format.xPelsPerMeter));
    Put32(p + 28, static_cast<std::uint32_t>(format.yPelsPerMeter));
    Put32(p + 32, static_cast<std::uint32_t>(entries));
    Put32(p + 36, 0);
  }
  p += headerSize;

  if (withMasks) {
    // The picture's own masks, or the usual ones of its bit count when its
    // red mask is 0: those its pixels are read with.
    const ChannelMasks masks = EffectiveMasks(format);
    Put32(p, masks.red);
    Put32(p + 4, masks.green);
    Put32(p + 8, masks.blue);
    p += kMasksSize;
  }
  p = PutColourTable(p, format.colourTable, entries, entrySize);

  // Pixel rows, the bottom row first, each filled out with zero bytes. Pixels
  // of fewer than 8 bits keep the row's leftmost `width`; the bits after them
  // in their last byte are cleared.
  const std::size_t rowBits = static_cast<std::size_t>(width) * bitCount;
  const std::size_t pixelBytes = (rowBits + 7) / 8;
  const unsigned tailBits = static_cast<unsigned>(rowBits % 8);
  const auto tailMask = static_cast<std::uint8_t>(0xFFu << (8 - tailBits));
  for (std::int32_t y = height - 1; y >= 0; --y) {
    std::memcpy(p, picture.row(y), pixelBytes);
    if (tailBits != 0) p[pixelBytes - 1] &= tailMask;
    std::memset(p + pixelBytes, 0, rowLength - pixelBytes);
    p += rowLength;
  }
}

}  // namespace pivex::engine
