#include "engine/formats/png/PngUnfilter.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/picture/SearchVectors.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

namespace {

// Over the row x of n bytes, pixels of p bytes: a the byte a pixel to the
// left (0 before the first), b the one above, c the one above a.

void UnfilterSub(std::uint8_t* x, std::size_t n, std::size_t p) {
  for (std::size_t i = p; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + x[i - p]);
}

void UnfilterUp(std::uint8_t* x, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + b[i]);
}

// With no row above, b reads as 0.
void UnfilterAverageFirst(std::uint8_t* x, std::size_t n, std::size_t p) {
  for (std::size_t i = p; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + (x[i - p] >> 1));
}

void UnfilterAverage(std::uint8_t* x, const std::uint8_t* b, std::size_t n, std::size_t p) {
  for (std::size_t i = 0; i < p && i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + (b[i] >> 1));
  for (std::size_t i = p; i < n; ++i)
    x[i] = static_cast<std::uint8_t>(x[i] + ((x[i - p] + b[i]) >> 1));
}

// The predictor as the format defines it.
inline int Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// With no row above, Paeth predicts a: the Sub filter.
void UnfilterPaeth(std::uint8_t* x, const std::uint8_t* b, std::size_t n, std::size_t p) {
  for (std::size_t i = 0; i < p && i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + b[i]);
  for (std::size_t i = p; i < n; ++i)
    x[i] = static_cast<std::uint8_t>(x[i] + Paeth(x[i - p], b[i], b[i - p]));
}

// The vector forms, for pixels of P = 3 or 4 bytes (rows of 8-bit RGB and
// RGBA, whose rows hold whole pixels): each pixel's bytes in one register,
// the filtered bytes of the next pixel taken from the one just made.

// A pixel's bytes to and from the low lanes of a register, built in a
// general register: bytes gathered on the stack would be read back before
// their stores can pass them on, a stall a pixel.
template <std::size_t P>
__m128i LoadPixel(const std::uint8_t* p) {
  std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                    static_cast<std::uint32_t>(p[2]) << 16;
  if constexpr (P == 4) v |= static_cast<std::uint32_t>(p[3]) << 24;
  return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <std::size_t P>
void StorePixel(std::uint8_t* p, __m128i v) {
  const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  p[0] = static_cast<std::uint8_t>(bytes);
  p[1] = static_cast<std::uint8_t>(bytes >> 8);
  p[2] = static_cast<std::uint8_t>(bytes >> 16);
  if constexpr (P == 4) p[3] = static_cast<std::uint8_t>(bytes >> 24);
}

template <std::size_t P>
void UnfilterSubSse2(std::uint8_t* x, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i + P <= n; i += P) {
    a = _mm_add_epi8(LoadPixel<P>(x + i), a);
    StorePixel<P>(x + i, a);
  }
}

// The mean rounded down, (a + b) >> 1, is ~avg(~a, ~b) (avg rounding up):
// carried as ~a from pixel to pixel, each pixel then takes two steps, not
// four, of the chain that joins it to the one before.
template <std::size_t P>
void UnfilterAverageSse2(std::uint8_t* x, const std::uint8_t* b, std::size_t n) {
  const __m128i ones = _mm_set1_epi8(-1);
  __m128i notLeft = ones;
  for (std::size_t i = 0; i + P <= n; i += P) {
    const __m128i notUp = _mm_xor_si128(LoadPixel<P>(b + i), ones);
    // ~(f + mean) = avg(~a, ~b) - f.
    notLeft = _mm_sub_epi8(_mm_avg_epu8(notLeft, notUp), LoadPixel<P>(x + i));
    StorePixel<P>(x + i, _mm_xor_si128(notLeft, ones));
  }
}

__m128i Abs16(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

__m128i Choose(__m128i mask, __m128i ifSet, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// In 16-bit lanes: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|, then the
// predictor of the least, a before b before c on a tie.
template <std::size_t P>
void UnfilterPaethSse2(std::uint8_t* x, const std::uint8_t* b, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;
  __m128i c = zero;
  for (std::size_t i = 0; i + P <= n; i += P) {
    const __m128i up = _mm_unpacklo_epi8(LoadPixel<P>(b + i), zero);
    const __m128i upMinusCorner = _mm_sub_epi16(up, c);
    const __m128i leftMinusCorner = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(upMinusCorner);
    const __m128i pb = Abs16(leftMinusCorner);
    const __m128i pc = Abs16(_mm_add_epi16(upMinusCorner, leftMinusCorner));
    const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i predicted =
        Choose(_mm_cmpeq_epi16(least, pa), a, Choose(_mm_cmpeq_epi16(least, pb), up, c));
    const __m128i made = _mm_add_epi8(LoadPixel<P>(x + i), _mm_packus_epi16(predicted, predicted));
    StorePixel<P>(x + i, made);
    a = _mm_unpacklo_epi8(made, zero);
    c = up;
  }
}

template <std::size_t P>
bool UnfilterSse2(std::uint8_t type, std::uint8_t* x, const std::uint8_t* b, std::size_t n) {
  switch (type) {
    case 1:
      UnfilterSubSse2<P>(x, n);
      return true;
    case 3:
      if (b == nullptr)
        UnfilterAverageFirst(x, n, P);
      else
        UnfilterAverageSse2<P>(x, b, n);
      return true;
    case 4:
      if (b == nullptr)
        UnfilterSubSse2<P>(x, n);
      else
        UnfilterPaethSse2<P>(x, b, n);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool UnfilterRow(std::uint8_t* row, const std::uint8_t* prior, std::size_t rowBytes,
                 std::size_t pixelBytes, Vectors level) {
  const std::uint8_t type = row[0];
  std::uint8_t* x = row + 1;
  const std::size_t n = rowBytes;
  const std::size_t p = pixelBytes;
  if (type > 4) return false;
  if (type == 0) return true;
  if (type == 2) {
    if (prior != nullptr) UnfilterUp(x, prior, n);
    return true;
  }
  if (level != Vectors::Scalar && n % p == 0) {
    if (p == 3) return UnfilterSse2<3>(type, x, prior, n);
    if (p == 4) return UnfilterSse2<4>(type, x, prior, n);
  }
  switch (type) {
    case 1:
      UnfilterSub(x, n, p);
      break;
    case 3:
      if (prior == nullptr)
        UnfilterAverageFirst(x, n, p);
      else
        UnfilterAverage(x, prior, n, p);
      break;
    default:
      if (prior == nullptr)
        UnfilterSub(x, n, p);
      else
        UnfilterPaeth(x, prior, n, p);
      break;
  }
  return true;
}

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
