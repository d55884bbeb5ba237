#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/picture/Picture.h"

// A PNG file's samples as the picture holds them: the BMP form of each
// colour type and depth, and its rows turned into that form.
namespace pivex::engine {
inline namespace formats {
inline namespace png {

// The BMP bit count that holds a PNG's pixels.
std::uint16_t HeldBitCount(PngColourType type, std::uint8_t depth);

// Whether PNG has pictures of this colour type and bit depth.
bool ValidType(std::uint8_t type, std::uint8_t depth);

// Bytes a row of PNG samples takes, without its filter byte.
std::size_t RawRowBytes(std::uint32_t width, PngColourType type, std::uint8_t depth);

// One row of PNG samples (big-endian, as in the file) into a picture row,
// and at 16 bits the samples' low bytes into the row of the low plane.
void ConvertRow(const std::uint8_t* raw, std::uint8_t* out, std::uint8_t* low, std::int32_t width,
                PngColourType type, std::uint8_t depth);

// The table a grey picture's levels read through: 1 bit 0/255, 2 bits
// times 85, 4 bits times 17, 8 bits (and the high byte of 16) as they are.
std::vector<TableColour> GreyTable(std::uint8_t depth);

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
