#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/UnfilledBytes.h"
#include "engine/picture/PngDisplayChunks.h"

namespace pivex::engine {
inline namespace picture {

enum class HeaderKind : std::uint8_t {
  Windows,  // an info header of 40 bytes or more
  Os2,      // the 12-byte core header
};

enum class Compression : std::uint8_t {
  Rgb,        // BI_RGB (run-length encoded files are held uncompressed too)
  BitFields,  // BI_BITFIELDS, 16 and 32 bits only, with the three masks
};

struct TableColour {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  bool operator==(const TableColour&) const = default;
};

enum class PngColourType : std::uint8_t {
  Grey = 0,
  Rgb = 2,
  Palette = 3,
  GreyAlpha = 4,
  Rgba = 6,
};

// Samples a pixel of that colour type has.
inline unsigned PngChannels(PngColourType type) {
  switch (type) {
    case PngColourType::Grey:
    case PngColourType::Palette:
      return 1;
    case PngColourType::GreyAlpha:
      return 2;
    case PngColourType::Rgb:
      return 3;
    case PngColourType::Rgba:
      return 4;
  }
  return 1;
}

// What a picture keeps of the PNG file it was loaded from, so that its crop
// file is written in the same colour type and depth. The pixels are held in
// a BMP form that reads the PNG's colours: palette and grey pictures of up
// to 8 bits as colour indices (2 bits widened to 4), grey of 16 bits as an
// 8-bit index of its high byte, colour as 24 bits, and pictures with alpha
// as 32 bits whose fourth byte is the alpha (its high byte at 16 bits). The
// low bytes of 16-bit samples are held beside the pixels (Picture::lowRow),
// so that the crop file keeps every sample whole.
struct PngSource {
  bool present = false;  // false: the picture comes from a BMP file
  PngColourType colourType = PngColourType::Rgb;
  std::uint8_t bitDepth = 8;
  // The transparency chunk's values as the file has them: one alpha a
  // palette entry, or the one transparent grey, or red, green and blue.
  bool hasTransparency = false;
  std::vector<std::uint16_t> transparency;
  // How the pixels are to be shown (gamma, colour space, density...).
  PngDisplayChunks display;

  // Low bytes a pixel keeps beside its pixel: one a sample at 16 bits, none
  // otherwise.
  unsigned lowBytesPerPixel() const {
    return present && bitDepth == 16 ? PngChannels(colourType) : 0;
  }

  bool operator==(const PngSource&) const = default;
};

// What a picture keeps of the BMP file it was loaded from, and what its BMP
// crop file restores.
struct PictureFormat {
  HeaderKind headerKind = HeaderKind::Windows;
  std::uint16_t bitCount = 24;  // 1, 4, 8, 16, 24 or 32
  Compression compression = Compression::Rgb;
  std::uint32_t redMask = 0;  // meaningful with BitFields only
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
  // 1, 4 and 8 bits: the file's colours in the file's order. 16, 24 and 32
  // bits: the file's optional table, usually none.
  std::vector<TableColour> colourTable;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  // Set for a picture read from a PNG file: its crop is a PNG file.
  PngSource png;

  bool operator==(const PictureFormat&) const = default;
};

// The largest picture the program makes, in pixels, whatever its file says.
inline constexpr std::uint64_t kMaxPixels = 512ull * 1024 * 1024;

// A bitmap in its own pixel format. Rows are kept from the top row down, each
// of the BMP row length (bits per row raised to a multiple of 32, in bytes),
// pixels packed as in the file: 1 and 4 bits from the high bits of a byte
// down, 16 bits as little-endian words, 24 bits as blue, green, red, 32 bits
// as a little-endian word (blue, green, red, fourth byte without bit fields).
// A picture read from a 16-bit PNG file also holds the low bytes of its
// samples, in a plane of their own that every crop cuts as it cuts the
// pixels.
class Picture {
 public:
  Picture() = default;  // empty: 0 x 0, 24 bits, Windows header
  // A picture of the given size with every byte zero. Fails with
  // "Ressources système insuffisantes" when the size is negative or beyond
  // kMaxPixels and the machine's memory.
  Picture(PictureFormat format, std::int32_t width, std::int32_t height);

  // Same as the constructor, reusing the memory already held.
  void Reset(PictureFormat format, std::int32_t width, std::int32_t height);
  // Same as Reset, but the pixel bytes are left unset (a picture of the same
  // byte size keeps its old bytes): the caller writes every byte of every row.
  void ResetUnfilled(PictureFormat format, std::int32_t width, std::int32_t height);

  const PictureFormat& format() const { return format_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  std::size_t stride() const { return stride_; }

  std::uint8_t* row(std::int32_t y) {
    return pixels_.data() + static_cast<std::size_t>(y) * stride_;
  }
  const std::uint8_t* row(std::int32_t y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * stride_;
  }
  std::uint8_t* data() { return pixels_.data(); }
  const std::uint8_t* data() const { return pixels_.data(); }
  std::size_t byteSize() const { return pixels_.size(); }
  // The memory the picture holds (its pixels, and the low bytes of a 16-bit
  // PNG picture), which a smaller picture loaded into it keeps.
  std::size_t heldBytes() const { return pixels_.capacity() + low_.capacity(); }
  // What the picture decodes to: its pixels and its low bytes.
  std::size_t decodedBytes() const { return pixels_.size() + low_.size(); }

  // The low bytes of a 16-bit PNG picture's samples: lowStride() bytes a
  // row, width times format().png.lowBytesPerPixel(), each pixel's samples
  // in the file's order (grey, or red, green and blue, then alpha). None for
  // any other picture (lowStride() 0).
  std::uint8_t* lowRow(std::int32_t y) {
    return low_.data() + static_cast<std::size_t>(y) * lowStride_;
  }
  const std::uint8_t* lowRow(std::int32_t y) const {
    return low_.data() + static_cast<std::size_t>(y) * lowStride_;
  }
  std::size_t lowStride() const { return lowStride_; }
  // The bytes a pixel keeps in the low plane: 0 for a picture without one.
  unsigned lowBytesPerPixel() const { return format_.png.lowBytesPerPixel(); }
  std::size_t lowByteSize() const { return low_.size(); }

  // The BMP row length of a picture w pixels wide at the given bit count.
  static std::size_t RowLength(std::int32_t width, std::uint16_t bitCount);
  // The bits a pixel of that format takes in memory: its bit count, and the
  // low bytes a 16-bit PNG picture keeps beside it. A picture's decoded
  // size, which the memory limits count, is that many bits a pixel.
  static std::uint16_t HeldBits(const PictureFormat& format) {
    return static_cast<std::uint16_t>(format.bitCount + 8 * format.png.lowBytesPerPixel());
  }

 private:
  // Sizes the low bytes' plane for a picture of that format and size; its
  // memory is reserved before the pixels' (ReserveLow), so that neither
  // allocation can fail once the pixels have changed.
  void ReserveLow(const PictureFormat& format, std::int32_t width, std::int32_t height);
  void ResetLow(const PictureFormat& format, std::int32_t width, std::int32_t height);

  PictureFormat format_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t stride_ = 0;
  UnfilledBytes pixels_;  // its rows, written whole by whoever resets it unfilled
  std::size_t lowStride_ = 0;
  std::vector<std::uint8_t> low_;
};

// A rectangle of a picture's pixels: width x height from column `left` of
// row `top` (row 0 the top row).
struct PixelArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

}  // namespace picture
}  // namespace pivex::engine
