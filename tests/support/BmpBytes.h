/*
 * Rebuilds an engine picture from the bytes of a BMP file, so that a test can look at what was
 * saved. Two little-endian readers fetch the header fields at fixed offsets. The fields give the
 * format, the colour table and the start of the rows, which are then copied whole into a picture
 * made from that format.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/picture/Picture.h"

// Reading back, in the tests, the BMP files that the program writes.
namespace pivex::testsupport {

// Goes through at(), so a header cut short throws std::out_of_range; the bytes 34 12 (hex) give
// 0x1234.
inline std::uint32_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}

// The picture a BMP file holds: its format from the headers and its rows,
// stored bottom row first, put back top row first.
inline engine::Picture PictureFromBmp(const std::vector<std::uint8_t>& bytes) {
  const std::uint32_t offBits = Get32(bytes, 10);
  const std::uint32_t headerSize = Get32(bytes, 14);
  engine::PictureFormat format;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t tableAt = 14 + headerSize;
  std::size_t entrySize = 4;
  std::size_t entries = 0;
  if (headerSize == 12) {
    format.headerKind = engine::HeaderKind::Os2;
    width = static_cast<std::int32_t>(Get16(bytes, 18));
    height = static_cast<std::int32_t>(Get16(bytes, 20));
    format.bitCount = static_cast<std::uint16_t>(Get16(bytes, 24));
    entrySize = 3;
    // This header holds no colour count, so the table is taken to fill the gap before the rows:
    // with offBits 794, (794 - 26) / 3 = 256 entries.
    entries = (offBits - tableAt) / 3;
  } else {
    width = static_cast<std::int32_t>(Get32(bytes, 18));
    height = static_cast<std::int32_t>(Get32(bytes, 22));
    format.bitCount = static_cast<std::uint16_t>(Get16(bytes, 28));
    if (Get32(bytes, 30) == 3) {
      format.compression = engine::Compression::BitFields;
      format.redMask = Get32(bytes, tableAt);
      format.greenMask = Get32(bytes, tableAt + 4);
      format.blueMask = Get32(bytes, tableAt + 8);
      // The three masks stand between the header and the table, so the table starts 12 bytes
      // later.
      tableAt += 12;
    }
    format.xPelsPerMeter = static_cast<std::int32_t>(Get32(bytes, 38));
    format.yPelsPerMeter = static_cast<std::int32_t>(Get32(bytes, 42));
    entries = Get32(bytes, 46);
  }
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = tableAt + i * entrySize;
    // A four-byte entry's last byte is skipped.
    format.colourTable.push_back({bytes.at(at), bytes.at(at + 1), bytes.at(at + 2)});
  }
  engine::Picture picture(format, width, height);
  const std::size_t rowLength = picture.stride();
  for (std::int32_t y = 0; y < height; ++y) {
    // With height 3, the top row (y = 0) is read from offBits + 2 * rowLength.
    const std::size_t at = offBits + static_cast<std::size_t>(height - 1 - y) * rowLength;
    if (at + rowLength > bytes.size()) return engine::Picture();  // cut short
    std::memcpy(picture.row(y), bytes.data() + at, rowLength);
  }
  return picture;
}

}  // namespace pivex::testsupport
