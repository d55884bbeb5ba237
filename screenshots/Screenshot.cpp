/*
 * Draws rectangles on a canvas in memory and turns the canvas into a 24-bit picture, an 8-bit one
 * with a colour table, or the bytes of a BMP file. FirstUseTablePicture gathers the table from the
 * pixels and leaves the conversion to IndexedPicture. Both conversions take the canvas row by row,
 * and BmpFileBytes encodes the finished picture.
 */
#include "screenshots/Screenshot.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/formats/bmp/BmpWriter.h"

namespace pivex::screenshots {

namespace {

// Blue comes first: 0x123456 becomes 0x56, 0x34, 0x12.
engine::TableColour TableEntry(Rgb c) {
  return {static_cast<std::uint8_t>(Blue(c)), static_cast<std::uint8_t>(Green(c)),
          static_cast<std::uint8_t>(Red(c))};
}

}  // namespace

// Neither size may be negative, as the cast would make it huge. Casting before multiplying keeps
// the product out of 32-bit arithmetic.
Canvas::Canvas(std::int32_t width, std::int32_t height, Rgb background)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {}

void Canvas::Fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Rgb colour) {
  // A rectangle wholly outside ends with x0 >= x1 or y0 >= y1, and the loops draw nothing.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  for (std::int32_t y = y0; y < y1; ++y)
    for (std::int32_t x = x0; x < x1; ++x) pixels_[Index(x, y)] = colour;
}

void Canvas::Frame(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Rgb light,
                   Rgb dark) {
  Fill(x0, y0, x1, y0 + 1, light);
  Fill(x0, y0, x0 + 1, y1, light);
  // Drawn after the light sides, so the top right and bottom left corners are dark.
  Fill(x0, y1 - 1, x1, y1, dark);
  Fill(x1 - 1, y0, x1, y1, dark);
}

// An empty `colours` gives false.
bool Canvas::HoldsAnyOf(std::span<const Rgb> colours) const {
  return std::any_of(pixels_.begin(), pixels_.end(), [colours](Rgb p) {
    return std::find(colours.begin(), colours.end(), p) != colours.end();
  });
}

engine::Picture TrueColourPicture(const Canvas& canvas, engine::PictureFormat format) {
  format.bitCount = 24;
  format.colourTable.clear();
  engine::Picture picture(std::move(format), canvas.width(), canvas.height());
  for (std::int32_t y = 0; y < canvas.height(); ++y) {
    std::uint8_t* p = picture.row(y);
    for (std::int32_t x = 0; x < canvas.width(); ++x, p += 3) {
      const Rgb c = canvas.At(x, y);
      p[0] = static_cast<std::uint8_t>(Blue(c));
      p[1] = static_cast<std::uint8_t>(Green(c));
      p[2] = static_cast<std::uint8_t>(Red(c));
    }
  }
  return picture;
}

// `indexOf` has to return an index below table.size() for the colours on the canvas.
engine::Picture IndexedPicture(const Canvas& canvas, std::span<const Rgb> table,
                               const std::function<std::uint8_t(Rgb)>& indexOf,
                               engine::PictureFormat format) {
  if (table.size() > 256) throw std::invalid_argument("more than 256 colours");
  format.bitCount = 8;
  format.colourTable.clear();
  for (const Rgb c : table) format.colourTable.push_back(TableEntry(c));
  engine::Picture picture(std::move(format), canvas.width(), canvas.height());
  for (std::int32_t y = 0; y < canvas.height(); ++y) {
    std::uint8_t* row = picture.row(y);
    for (std::int32_t x = 0; x < canvas.width(); ++x) row[x] = indexOf(canvas.At(x, y));
  }
  return picture;
}

engine::Picture FirstUseTablePicture(const Canvas& canvas) {
  std::vector<Rgb> table;
  std::map<Rgb, std::uint8_t> indexOf;
  for (const Rgb c : canvas.pixels()) {
    if (indexOf.contains(c)) continue;
    // Only a new colour gets here, so exactly 256 pass; index 256 would wrap to 0 in a byte.
    if (table.size() == 256) throw std::invalid_argument("more than 256 colours");
    // The size before the push is the new colour's index: pixels A, B, A, C give 0, 1, 0, 2.
    indexOf.emplace(c, static_cast<std::uint8_t>(table.size()));
    table.push_back(c);
  }
  return IndexedPicture(canvas, table, [&indexOf](Rgb c) { return indexOf.at(c); });
}

std::vector<std::uint8_t> BmpFileBytes(const engine::Picture& picture) {
  std::vector<std::uint8_t> bytes;
  engine::EncodeBmp(picture, picture.width(), picture.height(), bytes);
  return bytes;
}

}  // namespace pivex::screenshots
