/*
 * Fits PNG rows to the picture's BMP-form rows, in which colours lie blue first and grey with
 * alpha takes four bytes a pixel. A reader can test a header's type and depth with ValidType, size
 * the picture by HeldBitCount and its input by RawRowBytes, then pass unfiltered rows to
 * ConvertRow. Samples of 16 bits are split there: the high byte goes to the pixel row, the low
 * byte to a separate plane.
 */
#include "engine/formats/png/PngSamples.h"

#include <algorithm>
#include <cstring>

#include "engine/formats/png/PngRgbOrder.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

namespace {

// A row of RGB samples of `step` bytes (16-bit read by their high byte)
// into the BMP's blue, green, red.
void ConvertRgbRow(const std::uint8_t* raw, std::uint8_t* out, std::size_t w, std::size_t step) {
  if (step == 1) {
    SwapRedAndBlue(raw, out, w);
    return;
  }
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint8_t* p = raw + x * 3 * step;
    out[3 * x] = p[2 * step];
    out[3 * x + 1] = p[step];
    out[3 * x + 2] = p[0];
  }
}

}  // namespace

std::uint16_t HeldBitCount(PngColourType type, std::uint8_t depth) {
  switch (type) {
    case PngColourType::Grey:
    case PngColourType::Palette:
      // 2-bit pixels widen to 4 bits, two a byte; 16-bit grey counts as 8, since its low bytes are
      // kept apart from the pixels.
      return depth == 2 ? 4 : std::min<std::uint16_t>(depth, 8);
    case PngColourType::Rgb:
      return 24;
    case PngColourType::GreyAlpha:
    case PngColourType::Rgba:
      return 32;
  }
  return 24;
}

bool ValidType(std::uint8_t type, std::uint8_t depth) {
  switch (type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

std::size_t RawRowBytes(std::uint32_t width, PngColourType type, std::uint8_t depth) {
  // Rounds up to whole bytes: 10 grey pixels at 2 bits are 20 bits, and (20 + 7) / 8 gives 3
  // bytes.
  return (static_cast<std::size_t>(width) * PngChannels(type) * depth + 7) / 8;
}

void ConvertRow(const std::uint8_t* raw, std::uint8_t* out, std::uint8_t* low, std::int32_t width,
                PngColourType type, std::uint8_t depth) {
  const auto w = static_cast<std::size_t>(width);
  if (depth == 16) {
    const std::size_t samples = w * PngChannels(type);
    // The low bytes stay in the file's sample order, red first, unlike the pixel row; SampleRow in
    // PngWriter.cpp takes them back in that order.
    for (std::size_t i = 0; i < samples; ++i) low[i] = raw[2 * i + 1];
  }
  const std::size_t step = depth / 8;  // bytes a sample, 16-bit read by its high byte
  switch (type) {
    case PngColourType::Grey:
    case PngColourType::Palette:
      if (depth == 16) {
        for (std::size_t x = 0; x < w; ++x) out[x] = raw[2 * x];
      } else if (depth == 2) {
        // Each 2-bit index becomes a 4-bit one, two a byte.
        for (std::size_t x = 0; x < w; ++x) {
          // The leftmost pixel sits in the top bits: raw 0x1B holds 0, 1, 2, 3 and becomes 0x01,
          // 0x23. An even pixel sets its whole byte, so what out held before does not matter.
          const unsigned index = (raw[x / 4] >> (6 - 2 * (x % 4))) & 3u;
          if (x % 2 == 0)
            out[x / 2] = static_cast<std::uint8_t>(index << 4);
          else
            out[x / 2] = static_cast<std::uint8_t>(out[x / 2] | index);
        }
      } else {
        std::memcpy(out, raw, RawRowBytes(static_cast<std::uint32_t>(width), type, depth));
      }
      return;
    case PngColourType::Rgb:
      ConvertRgbRow(raw, out, w, step);
      return;
    case PngColourType::GreyAlpha:
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = raw + x * 2 * step;
        out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = p[0];
        out[4 * x + 3] = p[step];
      }
      return;
    case PngColourType::Rgba:
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = raw + x * 4 * step;
        out[4 * x] = p[2 * step];
        out[4 * x + 1] = p[step];
        out[4 * x + 2] = p[0];
        out[4 * x + 3] = p[3 * step];
      }
      return;
  }
}

std::vector<TableColour> GreyTable(std::uint8_t depth) {
  const unsigned levels = depth >= 8 ? 256 : 1u << depth;
  // The division is exact for 2, 4, 16 and 256 levels, so the last level is always 255.
  const unsigned scale = 255 / (levels - 1);
  std::vector<TableColour> table(levels);
  for (unsigned i = 0; i < levels; ++i) {
    const auto v = static_cast<std::uint8_t>(i * scale);
    table[i] = {v, v, v};
  }
  return table;
}

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
