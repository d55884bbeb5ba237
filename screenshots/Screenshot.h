#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/picture/Picture.h"

// Synthetic screenshots, for the example series, the benchmark's series and
// the tests: a true-colour canvas to draw on, and the picture or BMP file it
// becomes, with 24 bits a pixel or 8 bits and a colour table.
namespace pivex::screenshots {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

constexpr Rgb MakeRgb(unsigned red, unsigned green, unsigned blue) {
  return (Rgb{red & 0xFFu} << 16) | (Rgb{green & 0xFFu} << 8) | Rgb{blue & 0xFFu};
}
constexpr unsigned Red(Rgb c) {
  return (c >> 16) & 0xFFu;
}
constexpr unsigned Green(Rgb c) {
  return (c >> 8) & 0xFFu;
}
constexpr unsigned Blue(Rgb c) {
  return c & 0xFFu;
}

// The colour value 0x00BBGGRR of a colour, as the pixel reader gives it and
// the corner fields write it; and back.
constexpr std::int32_t ColourValue(Rgb c) {
  return static_cast<std::int32_t>(Red(c) | (Green(c) << 8) | (Blue(c) << 16));
}
constexpr Rgb FromColourValue(std::uint32_t value) {
  return MakeRgb(value, value >> 8, value >> 16);
}

// A screenshot being drawn, top row first; drawing is clipped to it.
class Canvas {
 public:
  Canvas(std::int32_t width, std::int32_t height, Rgb background = 0);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  Rgb At(std::int32_t x, std::int32_t y) const { return pixels_[Index(x, y)]; }
  void Set(std::int32_t x, std::int32_t y, Rgb colour) { pixels_[Index(x, y)] = colour; }
  std::span<Rgb> pixels() { return pixels_; }
  std::span<const Rgb> pixels() const { return pixels_; }

  // The rectangle [x0, x1) x [y0, y1), as much of it as lies on the canvas.
  void Fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Rgb colour);
  // Its border, one pixel wide: `light` on the top and left, `dark` on the
  // bottom and right.
  void Frame(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Rgb light,
             Rgb dark);
  // Whether some pixel has one of `colours`.
  bool HoldsAnyOf(std::span<const Rgb> colours) const;

 private:
  std::size_t Index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  std::int32_t width_;
  std::int32_t height_;
  std::vector<Rgb> pixels_;
};

// The canvas as a 24-bit picture; `format` gives the rest of the format (the
// resolution, say).
engine::Picture TrueColourPicture(const Canvas& canvas, engine::PictureFormat format = {});

// The canvas as an 8-bit picture whose colour table is `table`, each pixel
// the index `indexOf` gives its colour.
engine::Picture IndexedPicture(const Canvas& canvas, std::span<const Rgb> table,
                               const std::function<std::uint8_t(Rgb)>& indexOf,
                               engine::PictureFormat format = {});

// The same with a table of the canvas's own colours, in the order they first
// appear (rows from the top, each from the left); more than 256 colours is a
// failure (std::invalid_argument).
engine::Picture FirstUseTablePicture(const Canvas& canvas);

// The bytes of a BMP file holding `picture`, as the program writes it.
std::vector<std::uint8_t> BmpFileBytes(const engine::Picture& picture);

}  // namespace pivex::screenshots
