#include "tests/support/MarkedPicture.h"

#include <stdexcept>

#include "engine/BmpWriter.h"
#include "engine/PixelRead.h"

namespace pivex::testsupport {

namespace {

void SetColour(engine::Picture& picture, std::int32_t x, std::int32_t y, Colour colour) {
  std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * 3;
  p[0] = static_cast<std::uint8_t>(colour >> 16);  // blue
  p[1] = static_cast<std::uint8_t>(colour >> 8);   // green
  p[2] = static_cast<std::uint8_t>(colour);        // red
}

engine::PictureFormat GreyTable(const std::vector<Mark>& marks) {
  engine::PictureFormat format;
  format.bitCount = 8;
  for (int i = 0; i < 252; ++i) {
    const auto v = static_cast<std::uint8_t>(i + 2);
    format.colourTable.push_back({v, v, v});
  }
  for (const Mark& mark : marks) {
    const engine::TableColour entry{static_cast<std::uint8_t>(mark.colour >> 16),
                                    static_cast<std::uint8_t>(mark.colour >> 8),
                                    static_cast<std::uint8_t>(mark.colour)};
    bool present = false;
    for (std::size_t i = 252; i < format.colourTable.size(); ++i) {
      const engine::TableColour& c = format.colourTable[i];
      present = present || c == entry;
    }
    if (!present) format.colourTable.push_back(entry);
  }
  if (format.colourTable.size() > 256) throw std::invalid_argument("more than four mark colours");
  return format;
}

std::uint8_t IndexOf(const engine::PictureFormat& format, Colour colour) {
  for (std::size_t i = 252; i < format.colourTable.size(); ++i) {
    const engine::TableColour& c = format.colourTable[i];
    if (c.blue == static_cast<std::uint8_t>(colour >> 16) &&
        c.green == static_cast<std::uint8_t>(colour >> 8) &&
        c.red == static_cast<std::uint8_t>(colour))
      return static_cast<std::uint8_t>(i);
  }
  throw std::invalid_argument("no table entry for a mark");
}

}  // namespace

engine::Picture MarkedPicture(std::uint16_t bitCount, std::int32_t width, std::int32_t height,
                              const Background& background, const std::vector<Mark>& marks) {
  if (bitCount == 8) {
    engine::Picture picture(GreyTable(marks), width, height);
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x)
        picture.row(y)[x] = static_cast<std::uint8_t>(background(x, y) % 252);
    for (const Mark& mark : marks)
      picture.row(mark.y)[mark.x] = IndexOf(picture.format(), mark.colour);
    return picture;
  }
  if (bitCount != 24) throw std::invalid_argument("marked pictures have 24 or 8 bits a pixel");
  engine::Picture picture(engine::PictureFormat{}, width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) SetColour(picture, x, y, background(x, y));
  for (const Mark& mark : marks) SetColour(picture, mark.x, mark.y, mark.colour);
  return picture;
}

std::vector<std::uint8_t> BmpFileBytes(const engine::Picture& picture) {
  std::vector<std::uint8_t> bytes;
  engine::EncodeBmp(picture, picture.width(), picture.height(), bytes);
  return bytes;
}

std::vector<std::uint8_t> MarkedBmp(std::int32_t width, std::int32_t height,
                                    const Background& background, const std::vector<Mark>& marks) {
  return BmpFileBytes(MarkedPicture(24, width, height, background, marks));
}

engine::CornerTexts LearnedCorners(Colour hg, Colour hd, Colour bg, Colour bd) {
  engine::CornerTexts texts;
  texts.SetP(engine::Corner::HG, engine::ColourText(static_cast<std::int32_t>(hg)));
  texts.SetP(engine::Corner::HD, engine::ColourText(static_cast<std::int32_t>(hd)));
  texts.SetP(engine::Corner::BG, engine::ColourText(static_cast<std::int32_t>(bg)));
  texts.SetP(engine::Corner::BD, engine::ColourText(static_cast<std::int32_t>(bd)));
  return texts;
}

}  // namespace pivex::testsupport
