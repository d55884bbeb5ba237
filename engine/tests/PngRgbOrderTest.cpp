#include "engine/formats/png/PngRgbOrder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/picture/SearchVectors.h"

namespace pivex::engine {
namespace {

// Every count of pixels around the steps of five, at every vector level:
// each pixel's first and third bytes swapped, and not a byte written past
// the last pixel.
TEST(PngRgbOrder, EveryPixelHasItsRedAndBlueSwappedAndNothingBeyond) {
  for (const Vectors level : {Vectors::Scalar, Vectors::Sse2, Vectors::Avx2}) {
    if (level > AvailableVectors()) continue;
    const Vectors before = SetSearchVectors(level);
    for (std::size_t pixels = 0; pixels <= 23; ++pixels) {
      std::vector<std::uint8_t> from(3 * pixels);
      for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(7 * i + 1);
      std::vector<std::uint8_t> to(3 * pixels + 16, 0xEE);
      SwapRedAndBlue(from.data(), to.data(), pixels);
      for (std::size_t x = 0; x < pixels; ++x) {
        ASSERT_EQ(to[3 * x], from[3 * x + 2]) << VectorsName(level) << ", " << pixels << ", " << x;
        ASSERT_EQ(to[3 * x + 1], from[3 * x + 1]) << VectorsName(level) << ", " << pixels;
        ASSERT_EQ(to[3 * x + 2], from[3 * x]) << VectorsName(level) << ", " << pixels;
      }
      for (std::size_t i = 3 * pixels; i < to.size(); ++i)
        ASSERT_EQ(to[i], 0xEE) << VectorsName(level) << ", " << pixels << ": byte " << i;
    }
    SetSearchVectors(before);
  }
}

}  // namespace
}  // namespace pivex::engine
