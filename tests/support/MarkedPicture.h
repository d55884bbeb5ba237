#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/picture/Picture.h"
#include "engine/search/CornerFields.h"

// Test pictures with corner marks: a background that matches no mark, and a
// pixel of a mark's colour wherever a test wants a corner found.
namespace pivex::testsupport {

// A colour as the corner fields write it: 0x00BBGGRR.
using Colour = std::uint32_t;

struct Mark {
  std::int32_t x;
  std::int32_t y;
  Colour colour;
};

// What a pixel holds before the marks are set: a colour with 24 bits a
// pixel; with 8 bits a pixel, an index below 252 into a table whose entry i
// is the grey of level i + 2.
using Background = std::function<std::uint32_t(std::int32_t x, std::int32_t y)>;

// A picture of `bitCount` bits a pixel, 24 or 8, with the marks set over the
// background. With 8 bits a pixel, the marks' colours take the table's
// entries from 252 on, in order: at most four distinct colours.
engine::Picture MarkedPicture(std::uint16_t bitCount, std::int32_t width, std::int32_t height,
                              const Background& background, const std::vector<Mark>& marks);

// Corner texts whose P texts are the given marks' colours (as the corner
// fields write them), the X and Y texts as they start.
engine::CornerTexts LearnedCorners(Colour hg, Colour hd, Colour bg, Colour bd);

// The bytes of a BMP file holding `picture`, as the program writes it.
std::vector<std::uint8_t> BmpFileBytes(const engine::Picture& picture);

// Both at once: a 24-bit marked picture as a BMP file.
std::vector<std::uint8_t> MarkedBmp(std::int32_t width, std::int32_t height,
                                    const Background& background, const std::vector<Mark>& marks);

}  // namespace pivex::testsupport
