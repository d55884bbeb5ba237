#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/picture/Picture.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/SearchVectors.h"
#include "engine/search/CornerScan.h"
#include "engine/search/KindMatchers.h"

// The matchers of 16- and 32-bit pictures: the colour is turned once into
// the raw values under the channel masks that read as it, so that no pixel
// is read as a colour.

namespace pivex::engine {
inline namespace search {
namespace cornerscan {

namespace {

template <class Word>
Word LoadWord(const std::uint8_t* row, std::int32_t x) {
  Word v;
  std::memcpy(&v, row + static_cast<std::size_t>(x) * sizeof(Word),
              sizeof(Word));  // little-endian host
  return v;
}

// The lanes of 16- or 32-bit pixels in vector registers.
template <class Word>
struct Lanes;

template <>
struct Lanes<std::uint16_t> {
  static __m128i Set(std::uint32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static __m128i Equal(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
  // One bit per lane of a comparison, lane k at bit k.
  static unsigned Bits(__m128i equal) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(equal, _mm_setzero_si128())));
  }
  __attribute__((target("avx2"))) static __m256i Set256(std::uint32_t v) {
    return _mm256_set1_epi16(static_cast<short>(v));
  }
  __attribute__((target("avx2"))) static __m256i Equal256(__m256i a, __m256i b) {
    return _mm256_cmpeq_epi16(a, b);
  }
};

template <>
struct Lanes<std::uint32_t> {
  static __m128i Set(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static __m128i Equal(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
  static unsigned Bits(__m128i equal) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(equal)));
  }
  __attribute__((target("avx2"))) static __m256i Set256(std::uint32_t v) {
    return _mm256_set1_epi32(static_cast<int>(v));
  }
  __attribute__((target("avx2"))) static __m256i Equal256(__m256i a, __m256i b) {
    return _mm256_cmpeq_epi32(a, b);
  }
};

// Whole runs of 32 pixels (64 bytes of 16- or 32-bit ones) are tested with
// 256-bit compares at the AVX2 level; the functions below return where such a
// run holds a match (or where too few pixels are left), and the 16-pixel
// blocks do the rest.

// Whether some pixel of the 64 bytes at p has (v & mask) == value.
template <class Word>
__attribute__((target("avx2"))) inline bool AnyMasked(const std::uint8_t* p, __m256i mask,
                                                      __m256i value) {
  const __m256i v0 = _mm256_and_si256(Load256(p), mask);
  const __m256i v1 = _mm256_and_si256(Load256(p + 32), mask);
  const __m256i any =
      _mm256_or_si256(Lanes<Word>::Equal256(v0, value), Lanes<Word>::Equal256(v1, value));
  return !_mm256_testz_si256(any, any);
}

template <class Word>
__attribute__((target("avx2"))) std::int32_t SkipMaskedForward(const std::uint8_t* row,
                                                               std::int32_t first, std::int32_t end,
                                                               std::uint32_t mask,
                                                               std::uint32_t value) {
  constexpr auto kPixels = static_cast<std::int32_t>(64 / sizeof(Word));
  const __m256i m = Lanes<Word>::Set256(mask), v = Lanes<Word>::Set256(value);
  while (end - first >= kPixels &&
         !AnyMasked<Word>(row + static_cast<std::size_t>(first) * sizeof(Word), m, v))
    first += kPixels;
  return first;
}

template <class Word>
__attribute__((target("avx2"))) std::int32_t SkipMaskedBackward(const std::uint8_t* row,
                                                                std::int32_t begin,
                                                                std::int32_t end,
                                                                std::uint32_t mask,
                                                                std::uint32_t value) {
  constexpr auto kPixels = static_cast<std::int32_t>(64 / sizeof(Word));
  const __m256i m = Lanes<Word>::Set256(mask), v = Lanes<Word>::Set256(value);
  while (end - begin >= kPixels &&
         !AnyMasked<Word>(row + static_cast<std::size_t>(end - kPixels) * sizeof(Word), m, v))
    end -= kPixels;
  return end;
}

// Each matcher is a template on the level of vector code it runs, chosen
// once per search (CornerMatchers.cpp); its vector parts are there only from
// the level that has them, beside the scalar code they stand for.

// 16 or 32 bits whose colour has one value on the channel bits:
// (v & mask) == value.
template <class Word, Vectors V>
struct MaskedMatcher {
  static constexpr unsigned kBits = 1;
  static constexpr int kPerVector = 16 / sizeof(Word);  // pixels in 16 bytes
  std::uint32_t mask = 0;
  std::uint32_t value = 0;

  bool Match(const std::uint8_t* row, std::int32_t x) const {
    return (LoadWord<Word>(row, x) & mask) == value;
  }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
    if constexpr (V >= Vectors::Sse2) {
      const std::uint8_t* p = row + static_cast<std::size_t>(first) * sizeof(Word);
      const __m128i m = Lanes<Word>::Set(mask), v = Lanes<Word>::Set(value);
      std::uint64_t bits = 0;
      for (int i = 0; i < 16 / kPerVector; ++i) {
        const __m128i eq = Lanes<Word>::Equal(_mm_and_si128(Load128(p + 16 * i), m), v);
        bits |= std::uint64_t{Lanes<Word>::Bits(eq)} << (kPerVector * i);
      }
      return bits;
    } else {
      return ScalarBlock(*this, row, first, 16);
    }
  }

  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
    if constexpr (V == Vectors::Avx2) first = SkipMaskedForward<Word>(row, first, end, mask, value);
    return BlocksForward(*this, row, first, end);
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
    if constexpr (V == Vectors::Avx2) end = SkipMaskedBackward<Word>(row, begin, end, mask, value);
    return BlocksBackward(*this, row, begin, end);
  }
};

// The raw values of one bit-field channel that read as a given 8-bit value.
struct ChannelRange {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  bool Holds(std::uint32_t pixel) const {
    const std::uint32_t c = (pixel & mask) >> shift;
    return c >= low && c <= high;
  }
};

// 16 or 32 bits with a channel of more than 8 bits, so that several raw
// values read as the colour: each channel's raw value within its range.
template <class Word, Vectors V>
struct RangeMatcher {
  static constexpr unsigned kBits = 1;
  std::array<ChannelRange, 3> channels;

  bool Match(const std::uint8_t* row, std::int32_t x) const {
    const std::uint32_t v = LoadWord<Word>(row, x);
    return channels[0].Holds(v) && channels[1].Holds(v) && channels[2].Holds(v);
  }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
    if constexpr (V >= Vectors::Sse2 && sizeof(Word) == 4) {
      // c - low <= high - low as unsigned numbers, by signed comparisons of
      // both sides with their top bit flipped.
      const std::uint8_t* p = row + static_cast<std::size_t>(first) * 4;
      const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
      std::uint64_t bits = 0;
      for (int i = 0; i < 4; ++i) {
        const __m128i v = Load128(p + 16 * i);
        __m128i outside = _mm_setzero_si128();
        for (const ChannelRange& c : channels) {
          const __m128i value =
              _mm_srl_epi32(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(c.mask))),
                            _mm_cvtsi32_si128(static_cast<int>(c.shift)));
          const __m128i offset = _mm_sub_epi32(value, _mm_set1_epi32(static_cast<int>(c.low)));
          const __m128i span = _mm_set1_epi32(static_cast<int>(c.high - c.low));
          outside = _mm_or_si128(
              outside, _mm_cmpgt_epi32(_mm_xor_si128(offset, flip), _mm_xor_si128(span, flip)));
        }
        const auto in = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(outside))) ^ 0xFu;
        bits |= std::uint64_t{in} << (4 * i);
      }
      return bits;
    } else {
      return ScalarBlock(*this, row, first, 16);
    }
  }
};

// The raw channel values 0..max that read as `wanted`, or nothing when none
// does. The reading never falls as the raw value grows, so they form one
// range; with a mask whose bits are not contiguous, some values of the range
// are no channel value of any pixel.
std::optional<ChannelRange> RangeOf(const ChannelScale& scale, std::uint32_t wanted) {
  ChannelRange range;
  range.mask = scale.mask;
  range.shift = scale.shift;
  if (scale.max == 0) {
    if (wanted != 0) return std::nullopt;
    return range;
  }
  const auto read = [&scale](std::uint64_t v) { return std::uint32_t{scale.Scaled(v)}; };
  std::uint64_t lo = 0, hi = std::uint64_t{scale.max} + 1;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (read(mid) < wanted)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo > scale.max || read(lo) != wanted) return std::nullopt;
  range.low = static_cast<std::uint32_t>(lo);
  hi = std::uint64_t{scale.max} + 1;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (read(mid) <= wanted)
      lo = mid + 1;
    else
      hi = mid;
  }
  range.high = static_cast<std::uint32_t>(lo - 1);
  return range;
}

}  // namespace

template <Vectors V>
std::optional<Position> ScanBitFields(const Picture& picture, std::int32_t colour,
                                      std::int32_t columns, std::int32_t rows, ScanOrder order) {
  const ChannelMasks masks = EffectiveMasks(picture.format());
  const std::array<ChannelScale, 3> scales = {
      MakeChannelScale(masks.red), MakeChannelScale(masks.green), MakeChannelScale(masks.blue)};
  const auto value = static_cast<std::uint32_t>(colour);
  const auto readColour = [&scales](std::uint32_t pixel) {
    return static_cast<std::uint32_t>(scales[0](pixel) | (scales[1](pixel) << 8) |
                                      (scales[2](pixel) << 16));
  };

  std::array<ChannelRange, 3> ranges;
  bool single = true;
  for (std::size_t c = 0; c < 3; ++c) {
    const auto range = RangeOf(scales[c], (value >> (8 * c)) & 0xFF);
    if (!range) return std::nullopt;
    ranges[c] = *range;
    single = single && range->low == range->high;
  }
  const bool sixteen = picture.format().bitCount == 16;

  if (single) {
    // Each channel has one raw value, so the pixels of that colour are those
    // that agree with it on the channel bits. Overlapping masks may make the
    // colour impossible: then the one candidate does not read as it.
    std::uint32_t mask = 0, raw = 0;
    for (const ChannelRange& r : ranges) {
      // A value in a gap of the mask is no pixel's.
      if (((r.low << r.shift) & ~r.mask) != 0) return std::nullopt;
      mask |= r.mask;
      raw |= r.low << r.shift;
    }
    if (readColour(raw) != value) return std::nullopt;
    if (sixteen) {
      if (raw > 0xFFFF) return std::nullopt;
      const MaskedMatcher<std::uint16_t, V> m{mask & 0xFFFF, raw};
      return Scan(picture, m, columns, rows, order);
    }
    return Scan(picture, MaskedMatcher<std::uint32_t, V>{mask, raw}, columns, rows, order);
  }
  if (sixteen) return Scan(picture, RangeMatcher<std::uint16_t, V>{ranges}, columns, rows, order);
  return Scan(picture, RangeMatcher<std::uint32_t, V>{ranges}, columns, rows, order);
}

template std::optional<Position> ScanBitFields<Vectors::Scalar>(const Picture&, std::int32_t,
                                                                std::int32_t, std::int32_t,
                                                                ScanOrder);
template std::optional<Position> ScanBitFields<Vectors::Sse2>(const Picture&, std::int32_t,
                                                              std::int32_t, std::int32_t,
                                                              ScanOrder);
template std::optional<Position> ScanBitFields<Vectors::Avx2>(const Picture&, std::int32_t,
                                                              std::int32_t, std::int32_t,
                                                              ScanOrder);

}  // namespace cornerscan
}  // namespace search
}  // namespace pivex::engine
