#pragma once

#include <cstddef>
#include <cstdint>

namespace pivex::engine {
inline namespace formats {
inline namespace png {

// `pixels` pixels of three bytes from `from` to `to` with their first and
// third bytes swapped: a PNG's red, green, blue as the BMP form's blue,
// green, red, and back. Five pixels at a time with SSSE3's byte shuffle
// where the processor has it and the vector level (SearchVectors.h) allows
// it, else one at a time, with the same result. `from` and `to` do not
// overlap.
void SwapRedAndBlue(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels);

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
