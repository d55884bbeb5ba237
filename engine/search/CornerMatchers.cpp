#include "engine/search/CornerMatchers.h"

#include <array>
#include <cstdint>
#include <optional>

#include "engine/picture/SearchVectors.h"
#include "engine/search/KindMatchers.h"

// One matcher per pixel format and kind of colour (see CornerScan.h for what
// a matcher gives): the colour value is turned once into what the pixel
// memory holds for it (palette indices, bytes, bits under masks), so that no
// pixel is read as a colour. The 24-bit matcher is here, with the choice of
// level and of matcher; those of palette pictures are in PaletteMatchers.cpp
// and those of bit fields in BitFieldMatchers.cpp (KindMatchers.h).

namespace pivex::engine {
inline namespace search {
namespace cornerscan {

namespace {

// Whole runs of 32 pixels (96 bytes) are tested with 256-bit compares at the
// AVX2 level; the functions below return where such a run holds a match (or
// where too few pixels are left), and the 16-pixel blocks do the rest.

// The 96 bytes of 32 pixels at p against the colour repeated 32 times.
__attribute__((target("avx2"))) inline bool Any24(const std::uint8_t* p, __m256i pattern0,
                                                  __m256i pattern1, __m256i pattern2) {
  const std::uint64_t e0 =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Load256(p), pattern0)));
  const std::uint64_t e1 = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(Load256(p + 32), pattern1)));
  const std::uint64_t e2 = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(Load256(p + 64), pattern2)));
  // Bytes 0-63 hold pixels 0 to 20 whole, bytes 32-95 pixels 11 to 31.
  const std::uint64_t low = e0 | (e1 << 32), high = e1 | (e2 << 32);
  const std::uint64_t lowPixels = low & (low >> 1) & (low >> 2) & 0x1249249249249249;
  const std::uint64_t highPixels = high & (high >> 1) & (high >> 2) & 0x2492492492492492;
  return (lowPixels | highPixels) != 0;
}

__attribute__((target("avx2"))) std::int32_t Skip24Forward(const std::uint8_t* row,
                                                           std::int32_t first, std::int32_t end,
                                                           const std::uint8_t* pattern) {
  const __m256i p0 = Load256(pattern), p1 = Load256(pattern + 32), p2 = Load256(pattern + 64);
  while (end - first >= 32 && !Any24(row + static_cast<std::size_t>(first) * 3, p0, p1, p2))
    first += 32;
  return first;
}

__attribute__((target("avx2"))) std::int32_t Skip24Backward(const std::uint8_t* row,
                                                            std::int32_t begin, std::int32_t end,
                                                            const std::uint8_t* pattern) {
  const __m256i p0 = Load256(pattern), p1 = Load256(pattern + 32), p2 = Load256(pattern + 64);
  while (end - begin >= 32 && !Any24(row + static_cast<std::size_t>(end - 32) * 3, p0, p1, p2))
    end -= 32;
  return end;
}

// Each matcher is a template on the level of vector code it runs: the level is
// chosen once per search (FirstInside), and each matcher's vector parts are
// there only from the level that has them, beside the scalar code they stand
// for.

// 24 bits: the three bytes blue, green, red.
template <Vectors V>
struct Bgr24Matcher {
  static constexpr unsigned kBits = 3;  // pixel k at bit 3k: the mask of its first byte
  std::uint8_t blue = 0, green = 0, red = 0;
  // The colour's bytes repeated over the 96 bytes of 32 pixels.
  alignas(32) std::array<std::uint8_t, 96> pattern{};

  Bgr24Matcher(std::uint8_t b, std::uint8_t g, std::uint8_t r) : blue(b), green(g), red(r) {
    for (std::size_t i = 0; i < pattern.size(); i += 3) {
      pattern[i] = b;
      pattern[i + 1] = g;
      pattern[i + 2] = r;
    }
  }

  bool Match(const std::uint8_t* row, std::int32_t x) const {
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
    return p[0] == blue && p[1] == green && p[2] == red;
  }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
    if constexpr (V >= Vectors::Sse2) {
      // A pixel matches when its three bytes equal the pattern's.
      const std::uint8_t* p = row + static_cast<std::size_t>(first) * 3;
      const auto eq = [this, p](int i) -> std::uint64_t {
        const __m128i e = _mm_cmpeq_epi8(Load128(p + 16 * i), Load128(pattern.data() + 16 * i));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(e));
      };
      const std::uint64_t equal = eq(0) | (eq(1) << 16) | (eq(2) << 32);
      constexpr std::uint64_t kFirstBytes = 0x249249249249;  // bits 0, 3, ..., 45
      return equal & (equal >> 1) & (equal >> 2) & kFirstBytes;
    } else {
      return ScalarBlock(*this, row, first, 16);
    }
  }

  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
    if constexpr (V == Vectors::Avx2) first = Skip24Forward(row, first, end, pattern.data());
    return BlocksForward(*this, row, first, end);
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
    if constexpr (V == Vectors::Avx2) end = Skip24Backward(row, begin, end, pattern.data());
    return BlocksBackward(*this, row, begin, end);
  }
};

// The search of one colour with the matchers of level V.
template <Vectors V>
std::optional<Position> FirstInsideWith(const Picture& picture, std::int32_t colour,
                                        std::int32_t columns, std::int32_t rows, ScanOrder order) {
  switch (picture.format().bitCount) {
    case 1:
    case 4:
    case 8:
      return ScanPalette<V>(picture, colour, columns, rows, order);
    case 24: {
      const Bgr24Matcher<V> m(static_cast<std::uint8_t>(colour >> 16),
                              static_cast<std::uint8_t>(colour >> 8),
                              static_cast<std::uint8_t>(colour));
      return Scan(picture, m, columns, rows, order);
    }
    case 16:
    case 32:
      return ScanBitFields<V>(picture, colour, columns, rows, order);
    default:  // a pixel format that reads as black everywhere
      if (colour == 0)
        return Position{order.rightToLeft ? columns - 1 : 0, order.bottomUp ? rows - 1 : 0};
      return std::nullopt;
  }
}

}  // namespace

std::optional<Position> FirstInside(const Picture& picture, std::int32_t colour,
                                    std::int32_t columns, std::int32_t rows, ScanOrder order) {
  switch (SearchVectors()) {
    case Vectors::Avx2:
      return FirstInsideWith<Vectors::Avx2>(picture, colour, columns, rows, order);
    case Vectors::Sse2:
      return FirstInsideWith<Vectors::Sse2>(picture, colour, columns, rows, order);
    case Vectors::Scalar:
      break;
  }
  return FirstInsideWith<Vectors::Scalar>(picture, colour, columns, rows, order);
}

}  // namespace cornerscan
}  // namespace search
}  // namespace pivex::engine
