#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/picture/Picture.h"

namespace pivex::engine {
inline namespace picture {

// The colour value of a position outside the bitmap.
inline constexpr std::int32_t kNoColour = -1;

// The colour value 0x00BBGGRR of the pixel at (x, y), kNoColour outside the
// bitmap. Palette pictures read their table's colour (black for an index past
// the table); bit-field channels are brought to 8 bits so that a full channel
// reads 255; the fourth byte of a 32-bit pixel without bit fields is ignored.
std::int32_t ReadPixel(const Picture& picture, std::int32_t x, std::int32_t y);

// The colour text of a colour value: its signed decimal text.
std::string ColourText(std::int32_t colour);

// Whether `text` is the colour text of a value a pixel read can give: the
// decimal text of 0 to 16777215 without sign, blank or leading zero, or "-1".
bool IsColourText(std::string_view text);

// How a bit-field channel of a pixel becomes 8 bits: the channel's raw value
// (pixel & mask) >> shift, scaled from 0..max to 0..255. A mask whose bits
// are not contiguous leaves gaps among the raw values; the scale is the same.
struct ChannelScale {
  std::uint32_t mask = 0;
  unsigned shift = 0;     // position of the mask's lowest bit
  std::uint32_t max = 0;  // mask >> shift
  // The reading of a raw value 0..max (max > 0): it never falls as v grows.
  std::uint8_t Scaled(std::uint64_t v) const {
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (max == 0) return 0;
    return Scaled((pixel & mask) >> shift);
  }
};
ChannelScale MakeChannelScale(std::uint32_t mask);

// The three masks a 16- or 32-bit picture is read with: its own with bit
// fields (or, when its red mask is 0, those its BMP file is written with);
// 5-5-5 for 16 bits and 8-8-8 for 32 bits without.
struct ChannelMasks {
  std::uint32_t red = 0, green = 0, blue = 0;
};
ChannelMasks EffectiveMasks(const PictureFormat& format);

// Rows of a picture as 3 bytes a pixel in the order blue, green, red: the
// same colours as ReadPixel. What the format needs (the colour table, the
// channel scales) is worked out once, for every row read, and so is the
// level of vector code (SearchVectors); the picture must outlive the reader
// and keep its format.
class BgrRowReader {
 public:
  explicit BgrRowReader(const Picture& picture);

  // Row y, `width` pixels from column `left` on (0 <= left, 0 < width,
  // left + width <= picture width).
  void Read(std::int32_t y, std::int32_t left, std::int32_t width, std::uint8_t* out) const;

  // The same pixels as opaque 32-bit words 0xFFRRGGBB, the form a screen
  // takes without converting them again.
  void ReadWords(std::int32_t y, std::int32_t left, std::int32_t width, std::uint32_t* out) const;

 private:
  const Picture* picture_;
  std::uint16_t bitCount_;
  std::array<std::uint32_t, 256> table_{};  // blue | green << 8 | red << 16, 0 past the table
  ChannelScale red_, green_, blue_;
  bool plain32_ = false;  // 32 bits read as 8-8-8
  bool ssse3_ = false;    // 24-bit words four pixels at a time (the vector level when made)
};

// One row read so: row y, `width` pixels from column `left` on.
inline void ReadRowBgr(const Picture& picture, std::int32_t y, std::int32_t left,
                       std::int32_t width, std::uint8_t* out) {
  BgrRowReader(picture).Read(y, left, width, out);
}

// The same from the row's leftmost pixel.
inline void ReadRowBgr(const Picture& picture, std::int32_t y, std::int32_t width,
                       std::uint8_t* out) {
  ReadRowBgr(picture, y, 0, width, out);
}

}  // namespace picture
}  // namespace pivex::engine
