#include "engine/formats/png/PngRgbOrder.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/picture/SearchVectors.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

namespace {

// The pixels done, five at a time, the last few left: each step reads and
// writes 16 bytes, the last of them the next pixel's first, so that the
// steps stop where 16 bytes still lie within the pixels.
__attribute__((target("ssse3"))) std::size_t SwapSsse3(const std::uint8_t* from, std::uint8_t* to,
                                                       std::size_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  std::size_t x = 0;
  for (; 3 * x + 16 <= 3 * pixels; x += 5)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * x),
                     _mm_shuffle_epi8(Load128(from + 3 * x), order));
  return x;
}

bool BySsse3() {
  static const bool processorHasSsse3 = __builtin_cpu_supports("ssse3");
  return processorHasSsse3 && SearchVectors() >= Vectors::Sse2;
}

}  // namespace

void SwapRedAndBlue(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
  for (std::size_t x = BySsse3() ? SwapSsse3(from, to, pixels) : 0; x < pixels; ++x) {
    to[3 * x] = from[3 * x + 2];
    to[3 * x + 1] = from[3 * x + 1];
    to[3 * x + 2] = from[3 * x];
  }
}

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
