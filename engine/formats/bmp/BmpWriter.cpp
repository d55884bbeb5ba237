#include "engine/formats/bmp/BmpWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>

#include "engine/base/Failure.h"
#include "engine/base/FreshMemory.h"
#include "engine/base/Messages.h"
#include "engine/formats/bmp/BmpFormat.h"
#include "engine/picture/PixelRead.h"

namespace pivex::engine {
inline namespace formats {
inline namespace bmp {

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

constexpr std::uint8_t kZeros[4] = {0, 0, 0, 0};

}  // namespace

BmpEncoder::BmpEncoder(const Picture& picture, std::int32_t width, std::int32_t height)
    : BmpEncoder(picture, PixelArea{0, 0, width, height}) {}

BmpEncoder::BmpEncoder(const Picture& picture, const PixelArea& area) : picture_(picture) {
  const std::int32_t width = area.width;
  const std::int32_t height = area.height;
  if (width <= 0 || height <= 0) return;  // no bytes
  const PictureFormat& format = picture.format();
  const std::uint16_t bitCount = format.bitCount;
  const std::size_t leftBits = static_cast<std::size_t>(area.left) * bitCount;
  if (area.left < 0 || area.top < 0 || width > picture.width() - area.left ||
      height > picture.height() - area.top || leftBits % 8 != 0)
    throw Failure(messages::kSystemResources);
  top_ = area.top;
  leftByte_ = leftBits / 8;
  width_ = width;
  height_ = height;

  const bool palette = bitCount <= 8;
  // The core header holds 16-bit sizes; a larger crop is written with an
  // info header instead of losing its size.
  os2_ = format.headerKind == HeaderKind::Os2 && width <= 0xFFFF && height <= 0xFFFF;
  withMasks_ =
      !os2_ && (bitCount == 16 || bitCount == 32) && format.compression == Compression::BitFields;

  // Palette files carry one entry per possible index: entries past that
  // cannot be reached, and a palette file without a table would be read as
  // if it had a full one.
  const std::size_t paletteSize = std::size_t{1} << (palette ? bitCount : 0);
  if (os2_) {
    entrySize_ = 3;
    entries_ = palette ? paletteSize : 0;
  } else if (palette) {
    entries_ =
        format.colourTable.empty() ? paletteSize : std::min(format.colourTable.size(), paletteSize);
  } else {
    entries_ = format.colourTable.size();
  }

  headerSize_ = os2_ ? kCoreHeaderSize : kInfoHeaderSize;
  offBits_ = kFileHeaderSize + headerSize_ + (withMasks_ ? kMasksSize : 0) + entries_ * entrySize_;
  rowLength_ = Picture::RowLength(width, bitCount);
  fileSize_ = offBits_ + rowLength_ * static_cast<std::size_t>(height);
  if (fileSize_ > std::numeric_limits<std::uint32_t>::max())
    throw Failure(messages::kSystemResources);
}

void BmpEncoder::Write(const ByteSink& sink) const {
  if (fileSize_ == 0) return;
  const PictureFormat& format = picture_.format();
  const std::uint16_t bitCount = format.bitCount;
  const std::size_t imageSize = fileSize_ - offBits_;

  // File header, info or core header and masks: at most 66 bytes.
  std::uint8_t head[kFileHeaderSize + kInfoHeaderSize + kMasksSize] = {};
  std::uint8_t* p = head;
  p[file_header::kType] = 'B';
  p[file_header::kType + 1] = 'M';
  Put32(p + file_header::kFileSize, static_cast<std::uint32_t>(fileSize_));
  Put32(p + file_header::kReserved, 0);
  Put32(p + file_header::kOffBits, static_cast<std::uint32_t>(offBits_));
  p += kFileHeaderSize;

  if (os2_) {
    Put32(p + core_header::kSize, kCoreHeaderSize);
    Put16(p + core_header::kWidth, static_cast<std::uint32_t>(width_));
    Put16(p + core_header::kHeight, static_cast<std::uint32_t>(height_));
    Put16(p + core_header::kPlanes, 1);
    Put16(p + core_header::kBitCount, bitCount);
  } else {
    Put32(p + info_header::kSize, kInfoHeaderSize);
    Put32(p + info_header::kWidth, static_cast<std::uint32_t>(width_));
    Put32(p + info_header::kHeight, static_cast<std::uint32_t>(height_));
    Put16(p + info_header::kPlanes, 1);
    Put16(p + info_header::kBitCount, bitCount);
    Put32(p + info_header::kCompression, withMasks_ ? kBiBitFields : kBiRgb);
    Put32(p + info_header::kSizeImage, static_cast<std::uint32_t>(imageSize));
    Put32(p + info_header::kXPelsPerMeter, static_cast<std::uint32_t>(format.xPelsPerMeter));
    Put32(p + info_header::kYPelsPerMeter, static_cast<std::uint32_t>(format.yPelsPerMeter));
    Put32(p + info_header::kClrUsed, static_cast<std::uint32_t>(entries_));
    Put32(p + info_header::kClrImportant, 0);
  }
  p += headerSize_;

  if (withMasks_) {
    // The picture's own masks, or the usual ones of its bit count when its
    // red mask is 0: those its pixels are read with.
    const ChannelMasks effective = EffectiveMasks(format);
    Put32(p + masks::kRed, effective.red);
    Put32(p + masks::kGreen, effective.green);
    Put32(p + masks::kBlue, effective.blue);
    p += kMasksSize;
  }
  sink({head, static_cast<std::size_t>(p - head)});

  // The colour table (blue, green, red and, for 4-byte entries, a zero),
  // some entries at a time; entries past the picture's table are zero.
  constexpr std::size_t kEntriesAChunk = 1024;
  std::uint8_t table[kEntriesAChunk * 4];
  const std::vector<TableColour>& colours = format.colourTable;
  for (std::size_t first = 0; first < entries_; first += kEntriesAChunk) {
    const std::size_t count = std::min(kEntriesAChunk, entries_ - first);
    std::uint8_t* e = table;
    for (std::size_t i = first; i < first + count; ++i, e += entrySize_) {
      const TableColour c = i < colours.size() ? colours[i] : TableColour{};
      e[0] = c.blue;
      e[1] = c.green;
      e[2] = c.red;
      if (entrySize_ == 4) e[3] = 0;
    }
    sink({table, count * entrySize_});
  }

  // Pixel rows, the bottom row first, each filled out with zero bytes. Pixels
  // of fewer than 8 bits keep the row's leftmost `width`; the bits after them
  // in their last byte are cleared.
  const std::size_t rowBits = static_cast<std::size_t>(width_) * bitCount;
  const std::size_t pixelBytes = (rowBits + 7) / 8;
  const unsigned tailBits = static_cast<unsigned>(rowBits % 8);
  const auto tailMask = static_cast<std::uint8_t>(0xFFu << (8 - tailBits));
  const std::size_t wholeBytes = tailBits != 0 ? pixelBytes - 1 : pixelBytes;
  const std::size_t padding = rowLength_ - pixelBytes;  // at most 3
  for (std::int32_t y = height_ - 1; y >= 0; --y) {
    const std::uint8_t* row = picture_.row(top_ + y) + leftByte_;
    sink({row, wholeBytes});
    if (tailBits != 0) {
      const std::uint8_t last = row[wholeBytes] & tailMask;
      sink({&last, 1});
    }
    if (padding != 0) sink({kZeros, padding});
  }
}

void EncodeBmp(const Picture& picture, std::int32_t width, std::int32_t height,
               std::vector<std::uint8_t>& out) {
  out.clear();
  const BmpEncoder encoder(picture, width, height);
  ReserveFresh(out, encoder.fileSize());
  encoder.Write([&out](std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  });
}

}  // namespace bmp
}  // namespace formats
}  // namespace pivex::engine
