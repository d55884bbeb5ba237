/*
 * Builds the bytes of a BMP file from a description of its fields, and turns a picture into a grid
 * of colours that can be compared. Bytes() appends headers, masks, table, filler and pixel data in
 * file order, then goes back to fill in the size and offset. Nothing is checked for consistency,
 * so a file that contradicts itself can be described too.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/picture/Picture.h"
#include "engine/picture/PixelRead.h"

namespace pivex::engine::testing {

// A BMP file described field by field, for tests to build the bytes of.
struct BmpTestFile {
  std::uint32_t headerSize = 40;  // 12 for a core header
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::array<std::uint32_t, 3> masks{};  // written with compression 3 only
  std::uint32_t coloursUsed = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::vector<TableColour> table{};
  std::optional<std::uint32_t> offBits{};  // default: right after the table
  std::vector<std::uint8_t> data{};        // the pixel data as stored

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    const auto u16 = [&out](std::uint32_t v) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(0);  // file size, set below
    u32(0);
    u32(0);  // offset, set below
    u32(headerSize);
    // The core header stores 16-bit sizes, so only the low halves of width and height are written,
    // and compression, masks, resolution and coloursUsed are left out.
    if (headerSize == 12) {
      u16(static_cast<std::uint32_t>(width));
      u16(static_cast<std::uint32_t>(height));
      u16(planes);
      u16(bitCount);
    } else {
      u32(static_cast<std::uint32_t>(width));
      u32(static_cast<std::uint32_t>(height));
      u16(planes);
      u16(bitCount);
      u32(compression);
      u32(0);
      u32(static_cast<std::uint32_t>(xPelsPerMeter));
      u32(static_cast<std::uint32_t>(yPelsPerMeter));
      u32(coloursUsed);
      u32(0);
      // A header of 52 bytes or more holds the masks after its first 40 bytes. After a 40-byte
      // header they follow it instead, which puts the default offset at 14 + 40 + 12 = 66 when
      // there is no table.
      const bool masksInside = headerSize >= 52;
      if (masksInside && compression == 3)
        for (std::uint32_t m : masks) u32(m);
      while (out.size() < 14 + headerSize) out.push_back(0);
      if (!masksInside && compression == 3)
        for (std::uint32_t m : masks) u32(m);
    }
    for (const TableColour& c : table) {
      out.push_back(c.blue);
      out.push_back(c.green);
      out.push_back(c.red);
      if (headerSize != 12) out.push_back(0);
    }
    // An offset beyond the table is reached with 0xEE filler. One that is too small removes
    // nothing: the field states it, but the data still follows the table.
    const std::uint32_t offset = offBits.value_or(static_cast<std::uint32_t>(out.size()));
    while (out.size() < offset) out.push_back(0xEE);
    out.insert(out.end(), data.begin(), data.end());
    const auto put32 = [&out](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, offset);
    return out;
  }
};

// Every pixel's colour as 0x00BBGGRR, top row first.
using Colours = std::vector<std::vector<std::int32_t>>;

inline Colours AllColours(const Picture& picture) {
  Colours colours(static_cast<std::size_t>(picture.height()));
  for (std::int32_t y = 0; y < picture.height(); ++y)
    for (std::int32_t x = 0; x < picture.width(); ++x)
      colours[static_cast<std::size_t>(y)].push_back(ReadPixel(picture, x, y));
  return colours;
}

}  // namespace pivex::engine::testing
