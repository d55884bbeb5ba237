#include "engine/search/CornerMatchers.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "engine/picture/PixelRead.h"
#include "engine/picture/SearchVectors.h"

// One matcher per pixel format and kind of colour (see CornerScan.h for what
// a matcher gives): the colour value is turned once into what the pixel
// memory holds for it (palette indices, bytes, bits under masks), so that no
// pixel is read as a colour.

namespace pivex::engine::cornerscan {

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

// For each byte value, the same byte with its bits in reverse order.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
    table[b] = static_cast<std::uint8_t>(r);
  }
  return table;
}();

// The matching indices of a palette as runs of consecutive indices, when
// there are few of them: a byte is then tested with a few comparisons.
struct IndexRuns {
  static constexpr int kMax = 4;
  int count = 0;
  std::array<std::uint8_t, kMax> first{}, last{};

  static std::optional<IndexRuns> Of(const std::array<bool, 256>& matching) {
    IndexRuns runs;
    for (unsigned i = 0; i < 256; ++i) {
      if (!matching[i] || (i > 0 && matching[i - 1])) continue;
      if (runs.count == kMax) return std::nullopt;
      unsigned j = i;
      while (j + 1 < 256 && matching[j + 1]) ++j;
      runs.first[runs.count] = static_cast<std::uint8_t>(i);
      runs.last[runs.count] = static_cast<std::uint8_t>(j);
      ++runs.count;
    }
    return runs;
  }

  // 0xFF in each byte of v that lies in a run.
  __m128i In(__m128i v) const {
    __m128i in = _mm_setzero_si128();
    for (int r = 0; r < count; ++r) {
      const __m128i a = _mm_set1_epi8(static_cast<char>(first[r]));
      const __m128i b = _mm_set1_epi8(static_cast<char>(last[r]));
      in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(v, a), b), v));
    }
    return in;
  }
};

// Each matcher is a template on the level of vector code it runs: the level is
// chosen once per search (FirstInside), and each matcher's vector parts are
// there only from the level that has them, beside the scalar code they stand
// for.

// 1 bit with one matching index: the pixels that differ from the other index.
template <Vectors V>
struct BitMatcher {
  static constexpr unsigned kBits = 1;
  std::uint8_t other = 0;  // a byte of 8 pixels of the other index

  bool Match(const std::uint8_t* row, std::int32_t x) const {
    return ((row[x >> 3] ^ other) >> (7 - (x & 7))) & 1u;
  }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
    const std::uint8_t* p = row + (first >> 3);
    return kReversedBits[p[0] ^ other] | (std::uint64_t{kReversedBits[p[1] ^ other]} << 8);
  }

  // 128 pixels at a time while they are all of the other index.
  bool AllOther(const std::uint8_t* row, std::int32_t first) const {
    const std::uint8_t* p = row + (first >> 3);
    if constexpr (V >= Vectors::Sse2) {
      const __m128i equal = _mm_cmpeq_epi8(Load128(p), _mm_set1_epi8(static_cast<char>(other)));
      return _mm_movemask_epi8(equal) == 0xFFFF;
    } else {
      for (int i = 0; i < 16; ++i) {
        if (p[i] != other) return false;
      }
      return true;
    }
  }
  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
    while (end - first >= 128 && AllOther(row, first)) first += 128;
    return BlocksForward(*this, row, first, end);
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
    while (end - begin >= 128 && AllOther(row, end - 128)) end -= 128;
    return BlocksBackward(*this, row, begin, end);
  }
};

// 4 bits: a table of the matching indices; from SSE2 on, runs of 32 pixels are
// passed over with the index runs' comparisons on both nibbles of 16 bytes.
template <Vectors V>
struct NibbleMatcher {
  static constexpr unsigned kBits = 1;
  std::array<bool, 256> index{};
  // For each byte value its matching pixels, the first (high nibble) at bit 0.
  std::array<std::uint8_t, 256> byteMatches{};
  std::optional<IndexRuns> runs;

  explicit NibbleMatcher(const std::array<bool, 256>& matching)
      : index(matching), runs(IndexRuns::Of(matching)) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      byteMatches[byte] =
          static_cast<std::uint8_t>((index[byte >> 4] ? 1u : 0u) | (index[byte & 0x0F] ? 2u : 0u));
    }
  }

  bool Match(const std::uint8_t* row, std::int32_t x) const {
    return index[(x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4)];
  }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
    const std::uint8_t* p = row + (first >> 1);
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < 8; ++i) bits |= std::uint64_t{byteMatches[p[i]]} << (2 * i);
    return bits;
  }

  bool Any32(const IndexRuns& r, const std::uint8_t* row, std::int32_t first) const {
    const __m128i v = Load128(row + (first >> 1));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i in =
        _mm_or_si128(r.In(_mm_and_si128(v, low)), r.In(_mm_and_si128(_mm_srli_epi16(v, 4), low)));
    return _mm_movemask_epi8(in) != 0;
  }
  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
    if constexpr (V >= Vectors::Sse2) {
      if (runs) {
        while (end - first >= 32 && !Any32(*runs, row, first)) first += 32;
      }
    }
    return BlocksForward(*this, row, first, end);
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
    if constexpr (V >= Vectors::Sse2) {
      if (runs) {
        while (end - begin >= 32 && !Any32(*runs, row, end - 32)) end -= 32;
      }
    }
    return BlocksBackward(*this, row, begin, end);
  }
};

// 8 bits with several matching indices: a table, or from SSE2 on the runs'
// comparisons on 16 bytes when there are few runs.
template <Vectors V>
struct BytesMatcher {
  static constexpr unsigned kBits = 1;
  std::array<bool, 256> index{};
  std::optional<IndexRuns> runs;

  explicit BytesMatcher(const std::array<bool, 256>& matching)
      : index(matching), runs(IndexRuns::Of(matching)) {}

  bool Match(const std::uint8_t* row, std::int32_t x) const { return index[row[x]]; }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
    const std::uint8_t* p = row + first;
    if constexpr (V >= Vectors::Sse2) {
      if (runs) return static_cast<std::uint32_t>(_mm_movemask_epi8(runs->In(Load128(p))));
    }
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < 16; ++i) bits |= std::uint64_t{index[p[i]]} << i;
    return bits;
  }
};

// 8 bits with one matching index: the same code at every level.
struct ByteMatcher {
  static constexpr unsigned kBits = 1;
  std::uint8_t value = 0;

  bool Match(const std::uint8_t* row, std::int32_t x) const { return row[x] == value; }

  // Comparing 16 bytes at once with SSE2 gains less than 1.3 x here (the
  // skips below do most of the work), so the block stays scalar.
  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
    return ScalarBlock(*this, row, first, 16);
  }

  // The C library's own byte search.
  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
    const void* hit = std::memchr(row + first, value, static_cast<std::size_t>(end - first));
    if (hit == nullptr) return end;
    return static_cast<std::int32_t>(static_cast<const std::uint8_t*>(hit) - row) & ~15;
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
    const void* hit = memrchr(row + begin, value, static_cast<std::size_t>(end - begin));
    if (hit == nullptr) return begin - 16;
    return static_cast<std::int32_t>(static_cast<const std::uint8_t*>(hit) - row) & ~15;
  }
};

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

// The search of one colour in a palette picture (1, 4 or 8 bits), with the
// matchers of level V.
template <Vectors V>
std::optional<Position> ScanPalette(const Picture& picture, std::int32_t colour,
                                    std::int32_t columns, std::int32_t rows, ScanOrder order) {
  const PictureFormat& format = picture.format();
  const unsigned indices = 1u << format.bitCount;
  std::array<bool, 256> matching{};
  unsigned count = 0, last = 0;
  for (unsigned i = 0; i < indices; ++i) {
    std::int32_t c = 0;  // black past the table
    if (i < format.colourTable.size()) {
      const TableColour& t = format.colourTable[i];
      c = static_cast<std::int32_t>(t.red | (t.green << 8) | (t.blue << 16));
    }
    matching[i] = c == colour;
    if (matching[i]) {
      ++count;
      last = i;
    }
  }
  if (count == 0) return std::nullopt;
  if (count == indices)
    return Position{order.rightToLeft ? columns - 1 : 0, order.bottomUp ? rows - 1 : 0};
  if (format.bitCount == 1) {
    // One index of two: the matching pixels are those that differ from a
    // byte of the other index.
    const BitMatcher<V> m{static_cast<std::uint8_t>(last == 0 ? 0xFF : 0x00)};
    return Scan(picture, m, columns, rows, order);
  }
  if (format.bitCount == 4) return Scan(picture, NibbleMatcher<V>(matching), columns, rows, order);
  if (count == 1)
    return Scan(picture, ByteMatcher{static_cast<std::uint8_t>(last)}, columns, rows, order);
  return Scan(picture, BytesMatcher<V>(matching), columns, rows, order);
}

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

}  // namespace pivex::engine::cornerscan
