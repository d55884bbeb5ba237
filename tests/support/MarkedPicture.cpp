/*
 * Draws test pictures on a canvas and turns them into engine pictures or BMP bytes. The background
 * function fills the canvas, the marks are painted over it, and the result is converted directly
 * at 24 bits or through a colour table at 8. That table holds each colour once, because a pixel's
 * index is found by looking up its colour.
 */
#include "tests/support/MarkedPicture.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/picture/PixelRead.h"
#include "screenshots/Screenshot.h"

namespace pivex::testsupport {

namespace {

using screenshots::FromColourValue;
using screenshots::Rgb;

constexpr std::size_t kGreys = 252;

// The grey of table entry i (i < 252).
Rgb Grey(std::size_t i) {
  // Levels run from 2 to 253, which leaves black, white and the greys 1 and 254 free for marks.
  const auto level = static_cast<unsigned>(i + 2);
  return screenshots::MakeRgb(level, level, level);
}

}  // namespace

engine::Picture MarkedPicture(std::uint16_t bitCount, std::int32_t width, std::int32_t height,
                              const Background& background, const std::vector<Mark>& marks) {
  if (bitCount != 8 && bitCount != 24)
    throw std::invalid_argument("marked pictures have 24 or 8 bits a pixel");
  screenshots::Canvas canvas(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t v = background(x, y);
      // The remainder keeps the index within the greys: a background value of 300 gives entry 48,
      // level 50.
      canvas.Set(x, y, bitCount == 8 ? Grey(v % kGreys) : FromColourValue(v));
    }
  // Painted in order, so of two marks on one pixel the later shows.
  for (const Mark& mark : marks) canvas.Set(mark.x, mark.y, FromColourValue(mark.colour));
  if (bitCount == 24) return screenshots::TrueColourPicture(canvas);

  // The greys, then the marks' colours in order, each once.
  std::vector<Rgb> table;
  for (std::size_t i = 0; i < kGreys; ++i) table.push_back(Grey(i));
  for (const Mark& mark : marks) {
    const Rgb c = FromColourValue(mark.colour);
    // Marks of one colour share an entry and count once towards the four.
    if (std::find(table.begin() + kGreys, table.end(), c) != table.end()) continue;
    // Such a mark could not be told from the background: 0x00050505 is already entry 3.
    if (std::find(table.begin(), table.begin() + kGreys, c) != table.begin() + kGreys)
      throw std::invalid_argument("a mark's colour is one of the background's greys");
    table.push_back(c);
  }
  if (table.size() > 256) throw std::invalid_argument("more than four mark colours");
  std::map<Rgb, std::uint8_t> indexOf;
  for (std::size_t i = 0; i < table.size(); ++i)
    indexOf.emplace(table[i], static_cast<std::uint8_t>(i));
  // The lookup finds every canvas colour, since the table holds all the greys and all the marks'
  // colours.
  return screenshots::IndexedPicture(canvas, table, [&indexOf](Rgb c) { return indexOf.at(c); });
}

std::vector<std::uint8_t> BmpFileBytes(const engine::Picture& picture) {
  return screenshots::BmpFileBytes(picture);
}

std::vector<std::uint8_t> MarkedBmp(std::int32_t width, std::int32_t height,
                                    const Background& background, const std::vector<Mark>& marks) {
  return BmpFileBytes(MarkedPicture(24, width, height, background, marks));
}

// The texts come from ColourText, the same function the reference search applies to pixels, so a
// mark's colour matches its corner's text.
engine::CornerTexts LearnedCorners(Colour hg, Colour hd, Colour bg, Colour bd) {
  engine::CornerTexts texts;
  texts.SetP(engine::Corner::HG, engine::ColourText(static_cast<std::int32_t>(hg)));
  texts.SetP(engine::Corner::HD, engine::ColourText(static_cast<std::int32_t>(hd)));
  texts.SetP(engine::Corner::BG, engine::ColourText(static_cast<std::int32_t>(bg)));
  texts.SetP(engine::Corner::BD, engine::ColourText(static_cast<std::int32_t>(bd)));
  return texts;
}

}  // namespace pivex::testsupport
