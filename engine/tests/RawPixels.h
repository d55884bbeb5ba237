/*
 * Reads and writes single pixels straight in a picture's row bytes, the format's bit count
 * choosing the packing, and builds formats for such pictures. GetRaw and SetRaw share one layout,
 * so a written value reads back cut to the pixel's bits. Neither checks coordinates: the caller
 * keeps x and y inside the picture.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "engine/picture/Picture.h"

// Raw pixel access for building and checking pictures in tests: the palette
// index or the packed pixel word (24 bits: blue | green << 8 | red << 16).
namespace pivex::engine::testing {

inline std::uint32_t GetRaw(const Picture& picture, std::int32_t x, std::int32_t y) {
  const std::uint8_t* row = picture.row(y);
  const auto ux = static_cast<std::size_t>(x);
  switch (picture.format().bitCount) {
    case 1:
      // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
      return (row[ux / 8] >> (7 - ux % 8)) & 1u;
    case 4:
      return (row[ux / 2] >> (ux % 2 ? 0 : 4)) & 0x0Fu;
    case 8:
      return row[ux];
    case 16:
      return static_cast<std::uint32_t>(row[2 * ux] | (row[2 * ux + 1] << 8));
    case 24:
      return static_cast<std::uint32_t>(row[3 * ux] | (row[3 * ux + 1] << 8) |
                                        (row[3 * ux + 2] << 16));
    default:
      // Widened before the shift, since a top byte of 0x80 or more moved up 24 bits does not fit
      // an int.
      return static_cast<std::uint32_t>(row[4 * ux]) | (std::uint32_t{row[4 * ux + 1]} << 8) |
             (std::uint32_t{row[4 * ux + 2]} << 16) | (std::uint32_t{row[4 * ux + 3]} << 24);
  }
}

inline void SetRaw(Picture& picture, std::int32_t x, std::int32_t y, std::uint32_t value) {
  std::uint8_t* row = picture.row(y);
  const auto ux = static_cast<std::size_t>(x);
  switch (picture.format().bitCount) {
    case 1: {
      const auto mask = static_cast<std::uint8_t>(0x80u >> (ux % 8));
      row[ux / 8] =
          static_cast<std::uint8_t>((value & 1u) ? (row[ux / 8] | mask) : (row[ux / 8] & ~mask));
      return;
    }
    case 4: {
      // Even x takes the high half: x = 3 changes the low four bits of byte 1 and keeps pixel 2
      // above them.
      const unsigned shift = ux % 2 ? 0 : 4;
      row[ux / 2] =
          static_cast<std::uint8_t>((row[ux / 2] & ~(0x0Fu << shift)) | ((value & 0x0Fu) << shift));
      return;
    }
    default:
      // Low byte first: at 24 bits, 0x112233 is stored as 33 22 11.
      for (std::size_t i = 0; i < picture.format().bitCount / 8u; ++i)
        row[ux * (picture.format().bitCount / 8u) + i] =
            static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The table is taken by value, so a caller's named vector stays intact.
inline PictureFormat PaletteFormat(std::uint16_t bitCount, std::vector<TableColour> table) {
  PictureFormat format;
  format.bitCount = bitCount;
  format.colourTable = std::move(table);
  return format;
}

inline PictureFormat PlainFormat(std::uint16_t bitCount) {
  PictureFormat format;
  format.bitCount = bitCount;
  return format;
}

inline PictureFormat BitFieldsFormat(std::uint16_t bitCount, std::uint32_t red, std::uint32_t green,
                                     std::uint32_t blue) {
  PictureFormat format;
  format.bitCount = bitCount;
  format.compression = Compression::BitFields;
  format.redMask = red;
  format.greenMask = green;
  format.blueMask = blue;
  return format;
}

}  // namespace pivex::engine::testing
