#include "engine/CornerSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "engine/PixelRead.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PIVEX_SEARCH_AVX2 1
#endif

// The search reads the P text once, turns it into the one colour value whose
// colour text it is (or finds that it is none), and then looks for that value
// in the pixel memory, row by row, in blocks of 16 pixels (passing over longer
// runs without a match at once where the pixel format allows). The scan order
// of a corner (columns outer, rows inner) is honoured by keeping the best
// position found so far and narrowing the columns still worth looking at:
//  - left-to-right corners (HG, BG) look for the first match of each row left
//    of the best column so far, so a later row wins only with a column
//    strictly further left (the earlier row keeps a tie);
//  - right-to-left corners (HD, BD) look for the last match of each row right
//    of the best column so far;
//  - rows are taken top-down for HG and HD, bottom-up for BG and BD.
// A search that finds nothing thus reads each row of the area once.

namespace pivex::engine {

namespace {

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

constexpr std::int32_t kLargestColour = 0xFFFFFF;

// The colour value whose colour text is exactly `text`, if there is one.
std::optional<std::int32_t> ParseColourText(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  if (ColourText(value) != text) return std::nullopt;  // "-0", "007" and the like
  return value;
}

// ---------------------------------------------------------------------------
// Matchers. Each tells whether the pixel at column x of a row has the target
// colour (Match), and gives the matches of the 16 pixels from a column that is
// a multiple of 16 as a bit mask, pixel k at bit k * kBits (Block). Block is
// only called on 16 pixels that all lie inside the bitmap. A matcher may also
// bring faster ways over whole blocks without a match (SkipForward and
// SkipBackward, below).

template <class M>
std::uint64_t ScalarBlock(const M& m, const std::uint8_t* row, std::int32_t first,
                          std::int32_t count) {
  std::uint64_t bits = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    if (m.Match(row, first + k)) bits |= std::uint64_t{1} << (static_cast<unsigned>(k) * M::kBits);
  }
  return bits;
}

std::uint16_t Load16(const std::uint8_t* row, std::int32_t x) {
  const std::uint8_t* p = row + static_cast<std::size_t>(x) * 2;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Load32(const std::uint8_t* row, std::int32_t x) {
  std::uint32_t v;
  std::memcpy(&v, row + static_cast<std::size_t>(x) * 4, 4);  // little-endian host
  return v;
}

#if defined(PIVEX_SEARCH_AVX2)
// Whole runs of 32 pixels are tested with 256-bit compares where the processor
// has them; the functions below return where such a run holds a match (or
// where fewer than 32 pixels are left), and the 16-pixel blocks do the rest.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) inline __m256i Load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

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

// Whether some pixel of the 64 bytes at p has (v & mask) == value, in 16-bit
// or 32-bit lanes.
template <int kLaneBits>
__attribute__((target("avx2"))) inline bool AnyMasked(const std::uint8_t* p, __m256i mask,
                                                      __m256i value) {
  const __m256i v0 = _mm256_and_si256(Load256(p), mask);
  const __m256i v1 = _mm256_and_si256(Load256(p + 32), mask);
  const __m256i any =
      kLaneBits == 16
          ? _mm256_or_si256(_mm256_cmpeq_epi16(v0, value), _mm256_cmpeq_epi16(v1, value))
          : _mm256_or_si256(_mm256_cmpeq_epi32(v0, value), _mm256_cmpeq_epi32(v1, value));
  return !_mm256_testz_si256(any, any);
}

template <int kLaneBits>
__attribute__((target("avx2"))) std::int32_t SkipMaskedForward(const std::uint8_t* row,
                                                               std::int32_t first, std::int32_t end,
                                                               std::uint32_t mask,
                                                               std::uint32_t value) {
  constexpr std::int32_t kPixels = kLaneBits == 16 ? 32 : 16;  // 64 bytes
  const __m256i m = kLaneBits == 16 ? _mm256_set1_epi16(static_cast<short>(mask))
                                    : _mm256_set1_epi32(static_cast<int>(mask));
  const __m256i v = kLaneBits == 16 ? _mm256_set1_epi16(static_cast<short>(value))
                                    : _mm256_set1_epi32(static_cast<int>(value));
  constexpr std::size_t kSize = kLaneBits / 8;
  while (end - first >= kPixels &&
         !AnyMasked<kLaneBits>(row + static_cast<std::size_t>(first) * kSize, m, v))
    first += kPixels;
  return first;
}

template <int kLaneBits>
__attribute__((target("avx2"))) std::int32_t SkipMaskedBackward(const std::uint8_t* row,
                                                                std::int32_t begin,
                                                                std::int32_t end,
                                                                std::uint32_t mask,
                                                                std::uint32_t value) {
  constexpr std::int32_t kPixels = kLaneBits == 16 ? 32 : 16;
  const __m256i m = kLaneBits == 16 ? _mm256_set1_epi16(static_cast<short>(mask))
                                    : _mm256_set1_epi32(static_cast<int>(mask));
  const __m256i v = kLaneBits == 16 ? _mm256_set1_epi16(static_cast<short>(value))
                                    : _mm256_set1_epi32(static_cast<int>(value));
  constexpr std::size_t kSize = kLaneBits / 8;
  while (end - begin >= kPixels &&
         !AnyMasked<kLaneBits>(row + static_cast<std::size_t>(end - kPixels) * kSize, m, v))
    end -= kPixels;
  return end;
}
#endif

// Block by block over whole blocks; the matchers' own skips end with these.
template <class M>
std::int32_t BlocksForward(const M& m, const std::uint8_t* row, std::int32_t first,
                           std::int32_t end) {
  while (first < end && m.Block(row, first) == 0) first += 16;
  return first;
}

template <class M>
std::int32_t BlocksBackward(const M& m, const std::uint8_t* row, std::int32_t begin,
                            std::int32_t end) {
  std::int32_t last = end - 16;
  while (last >= begin && m.Block(row, last) == 0) last -= 16;
  return last;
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

#if defined(__SSE2__)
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
#endif
};

// 1 bit with one matching index: the pixels that differ from the other index.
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
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(other)))) == 0xFFFF;
#else
    for (int i = 0; i < 16; ++i) {
      if (p[i] != other) return false;
    }
    return true;
#endif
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

// 4 bits: a table of the matching indices; runs of 32 pixels are passed over
// with the runs' comparisons on both nibbles of 16 bytes.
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

#if defined(__SSE2__)
  bool Any32(const std::uint8_t* row, std::int32_t first) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + (first >> 1)));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i in = _mm_or_si128(runs->In(_mm_and_si128(v, low)),
                                    runs->In(_mm_and_si128(_mm_srli_epi16(v, 4), low)));
    return _mm_movemask_epi8(in) != 0;
  }
  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
    if (runs) {
      while (end - first >= 32 && !Any32(row, first)) first += 32;
    }
    return BlocksForward(*this, row, first, end);
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
    if (runs) {
      while (end - begin >= 32 && !Any32(row, end - 32)) end -= 32;
    }
    return BlocksBackward(*this, row, begin, end);
  }
#endif
};

// 8 bits with several matching indices: the runs' comparisons on 16 bytes, or
// a table when there are many runs.
struct BytesMatcher {
  static constexpr unsigned kBits = 1;
  std::array<bool, 256> index{};
  std::optional<IndexRuns> runs;

  explicit BytesMatcher(const std::array<bool, 256>& matching)
      : index(matching), runs(IndexRuns::Of(matching)) {}

  bool Match(const std::uint8_t* row, std::int32_t x) const { return index[row[x]]; }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
    const std::uint8_t* p = row + first;
#if defined(__SSE2__)
    if (runs) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      return static_cast<std::uint32_t>(_mm_movemask_epi8(runs->In(v)));
    }
#endif
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < 16; ++i) bits |= std::uint64_t{index[p[i]]} << i;
    return bits;
  }
};

// 8 bits with one matching index.
struct ByteMatcher {
  static constexpr unsigned kBits = 1;
  std::uint8_t value = 0;

  bool Match(const std::uint8_t* row, std::int32_t x) const { return row[x] == value; }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
    const __m128i eq = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(eq));
#else
    return ScalarBlock(*this, row, first, 16);
#endif
  }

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
struct Bgr24Matcher {
  static constexpr unsigned kBits = 3;  // pixel k at bit 3k: the mask of its first byte
  std::uint8_t blue = 0, green = 0, red = 0;
  // The colour's bytes repeated over the 96 bytes of 32 pixels.
  alignas(32) std::array<std::uint8_t, 96> pattern{};
#if defined(PIVEX_SEARCH_AVX2)
  bool avx2 = HasAvx2();
#endif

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
#if defined(__SSE2__)
    // A pixel matches when its three bytes equal the pattern's.
    const auto* p = reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(first) * 3);
    const auto* q = reinterpret_cast<const __m128i*>(pattern.data());
    const auto eq = [p, q](int i) -> std::uint64_t {
      const __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(p + i), _mm_load_si128(q + i));
      return static_cast<std::uint32_t>(_mm_movemask_epi8(e));
    };
    const std::uint64_t equal = eq(0) | (eq(1) << 16) | (eq(2) << 32);
    constexpr std::uint64_t kFirstBytes = 0x249249249249;  // bits 0, 3, ..., 45
    return equal & (equal >> 1) & (equal >> 2) & kFirstBytes;
#else
    return ScalarBlock(*this, row, first, 16);
#endif
  }

  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
#if defined(PIVEX_SEARCH_AVX2)
    if (avx2) first = Skip24Forward(row, first, end, pattern.data());
#endif
    return BlocksForward(*this, row, first, end);
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
#if defined(PIVEX_SEARCH_AVX2)
    if (avx2) end = Skip24Backward(row, begin, end, pattern.data());
#endif
    return BlocksBackward(*this, row, begin, end);
  }
};

// 16 bits whose colour has one value on the channel bits: (v & mask) == value.
struct Masked16Matcher {
  static constexpr unsigned kBits = 1;
  std::uint16_t mask = 0;
  std::uint16_t value = 0;
#if defined(PIVEX_SEARCH_AVX2)
  bool avx2 = HasAvx2();
#endif

  bool Match(const std::uint8_t* row, std::int32_t x) const {
    return (Load16(row, x) & mask) == value;
  }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(first) * 2);
    const __m128i m = _mm_set1_epi16(static_cast<short>(mask));
    const __m128i v = _mm_set1_epi16(static_cast<short>(value));
    const __m128i eqLo = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(p), m), v);
    const __m128i eqHi = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(p + 1), m), v);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(eqLo, eqHi)));
#else
    return ScalarBlock(*this, row, first, 16);
#endif
  }

  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
#if defined(PIVEX_SEARCH_AVX2)
    if (avx2) first = SkipMaskedForward<16>(row, first, end, mask, value);
#endif
    return BlocksForward(*this, row, first, end);
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
#if defined(PIVEX_SEARCH_AVX2)
    if (avx2) end = SkipMaskedBackward<16>(row, begin, end, mask, value);
#endif
    return BlocksBackward(*this, row, begin, end);
  }
};

// 32 bits whose colour has one value on the channel bits: (v & mask) == value.
struct Masked32Matcher {
  static constexpr unsigned kBits = 1;
  std::uint32_t mask = 0;
  std::uint32_t value = 0;
#if defined(PIVEX_SEARCH_AVX2)
  bool avx2 = HasAvx2();
#endif

  bool Match(const std::uint8_t* row, std::int32_t x) const {
    return (Load32(row, x) & mask) == value;
  }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(first) * 4);
    const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i eq = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + i), m), v);
      bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(eq)))}
              << (4 * i);
    }
    return bits;
#else
    return ScalarBlock(*this, row, first, 16);
#endif
  }

  std::int32_t SkipForward(const std::uint8_t* row, std::int32_t first, std::int32_t end) const {
#if defined(PIVEX_SEARCH_AVX2)
    if (avx2) first = SkipMaskedForward<32>(row, first, end, mask, value);
#endif
    return BlocksForward(*this, row, first, end);
  }
  std::int32_t SkipBackward(const std::uint8_t* row, std::int32_t begin, std::int32_t end) const {
#if defined(PIVEX_SEARCH_AVX2)
    if (avx2) end = SkipMaskedBackward<32>(row, begin, end, mask, value);
#endif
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
template <int kBitCount>
struct RangeMatcher {
  static constexpr unsigned kBits = 1;
  std::array<ChannelRange, 3> channels;

  bool Match(const std::uint8_t* row, std::int32_t x) const {
    const std::uint32_t v = kBitCount == 16 ? Load16(row, x) : Load32(row, x);
    return channels[0].Holds(v) && channels[1].Holds(v) && channels[2].Holds(v);
  }

  std::uint64_t Block(const std::uint8_t* row, std::int32_t first) const {
#if defined(__SSE2__)
    if constexpr (kBitCount == 32) {
      // c - low <= high - low as unsigned numbers, by signed comparisons of
      // both sides with their top bit flipped.
      const auto* p = reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(first) * 4);
      const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
      std::uint64_t bits = 0;
      for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(p + i);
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
    }
#endif
    return ScalarBlock(*this, row, first, 16);
  }
};

// ---------------------------------------------------------------------------
// Row scans.

// The mask of the pixels before pixel n of a block (n < 16).
template <class M>
std::uint64_t Before(std::int32_t n) {
  return (std::uint64_t{1} << (static_cast<unsigned>(n) * M::kBits)) - 1;
}

template <class M>
std::uint64_t BlockAt(const M& m, const std::uint8_t* row, std::int32_t first,
                      std::int32_t bitmapWidth) {
  if (bitmapWidth - first >= 16) return m.Block(row, first);
  return ScalarBlock(m, row, first, bitmapWidth - first);
}

template <class M>
std::int32_t FirstIn(std::int32_t first, std::uint64_t bits) {
  return first +
         static_cast<std::int32_t>(static_cast<unsigned>(std::countr_zero(bits)) / M::kBits);
}

template <class M>
std::int32_t LastIn(std::int32_t first, std::uint64_t bits) {
  const auto top = static_cast<unsigned>(63 - std::countl_zero(bits));
  return first + static_cast<std::int32_t>(top / M::kBits);
}

// Among the whole blocks from `first` to `end` (multiples of 16, all inside
// the bitmap), the first that holds a match, or `end`.
template <class M>
std::int32_t SkipForward(const M& m, const std::uint8_t* row, std::int32_t first,
                         std::int32_t end) {
  if constexpr (requires { m.SkipForward(row, first, end); }) {
    return m.SkipForward(row, first, end);
  } else {
    return BlocksForward(m, row, first, end);
  }
}

// Among the whole blocks from `begin` to `end`, the last that holds a match,
// or begin - 16.
template <class M>
std::int32_t SkipBackward(const M& m, const std::uint8_t* row, std::int32_t begin,
                          std::int32_t end) {
  if constexpr (requires { m.SkipBackward(row, begin, end); }) {
    return m.SkipBackward(row, begin, end);
  } else {
    return BlocksBackward(m, row, begin, end);
  }
}

// The first matching column in [from, to), or -1; to is at most the
// bitmap's width.
template <class M>
std::int32_t FindFirst(const M& m, const std::uint8_t* row, std::int32_t from, std::int32_t to,
                       std::int32_t bitmapWidth) {
  std::int32_t first = from & ~15;
  if (first != from || to - first < 16) {  // a block cut on the left or right
    std::uint64_t bits = BlockAt(m, row, first, bitmapWidth) & ~Before<M>(from - first);
    if (to - first < 16) bits &= Before<M>(to - first);
    if (bits != 0) return FirstIn<M>(first, bits);
    first += 16;
  }
  const std::int32_t wholeEnd = to & ~15;
  if (first < wholeEnd) {
    first = SkipForward(m, row, first, wholeEnd);
    if (first < wholeEnd) return FirstIn<M>(first, m.Block(row, first));
  }
  if (first < to) {  // cut on the right
    const std::uint64_t bits = BlockAt(m, row, first, bitmapWidth) & Before<M>(to - first);
    if (bits != 0) return FirstIn<M>(first, bits);
  }
  return -1;
}

// The last matching column in [from, to), or -1; to is at most the bitmap's
// width.
template <class M>
std::int32_t FindLast(const M& m, const std::uint8_t* row, std::int32_t from, std::int32_t to,
                      std::int32_t bitmapWidth) {
  if (from >= to) return -1;
  std::int32_t last = (to - 1) & ~15;
  if (to - last < 16 || from > last) {  // a block cut on the right or left
    std::uint64_t bits = BlockAt(m, row, last, bitmapWidth);
    if (to - last < 16) bits &= Before<M>(to - last);
    if (from > last) bits &= ~Before<M>(from - last);
    if (bits != 0) return LastIn<M>(last, bits);
    last -= 16;
  }
  const std::int32_t wholeBegin = (from + 15) & ~15;
  if (last >= wholeBegin) {
    last = SkipBackward(m, row, wholeBegin, last + 16);
    if (last >= wholeBegin) return LastIn<M>(last, m.Block(row, last));
  }
  if (last + 16 > from) {  // cut on the left
    const std::uint64_t bits = m.Block(row, last) & ~Before<M>(from - last);
    if (bits != 0) return LastIn<M>(last, bits);
  }
  return -1;
}

struct ScanOrder {
  bool rightToLeft = false;  // columns from W down to 0
  bool bottomUp = false;     // rows from H down to 0
};

ScanOrder OrderOf(Corner corner) {
  return {corner == Corner::HD || corner == Corner::BD,
          corner == Corner::BG || corner == Corner::BD};
}

// The first match in scan order among the columns [0, columns) and rows
// [0, rows) of the bitmap, all inside it.
template <class M>
std::optional<Position> Scan(const Picture& picture, const M& m, std::int32_t columns,
                             std::int32_t rows, ScanOrder order) {
  std::optional<Position> best;
  std::int32_t from = 0, to = columns;  // the columns that could still win
  for (std::int32_t i = 0; i < rows && from < to; ++i) {
    const std::int32_t y = order.bottomUp ? rows - 1 - i : i;
    const std::uint8_t* row = picture.row(y);
    if (order.rightToLeft) {
      const std::int32_t x = FindLast(m, row, from, to, picture.width());
      if (x >= 0) {
        best = Position{x, y};
        from = x + 1;
      }
    } else {
      const std::int32_t x = FindFirst(m, row, from, to, picture.width());
      if (x >= 0) {
        best = Position{x, y};
        to = x;
      }
    }
  }
  return best;
}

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
      const Masked16Matcher m{static_cast<std::uint16_t>(mask & 0xFFFF),
                              static_cast<std::uint16_t>(raw)};
      return Scan(picture, m, columns, rows, order);
    }
    return Scan(picture, Masked32Matcher{mask, raw}, columns, rows, order);
  }
  if (sixteen) return Scan(picture, RangeMatcher<16>{ranges}, columns, rows, order);
  return Scan(picture, RangeMatcher<32>{ranges}, columns, rows, order);
}

// The first position in scan order, inside the bitmap, of the colour value
// `colour` (0 to 0xFFFFFF), within the first `columns` columns and `rows` rows.
std::optional<Position> FirstInside(const Picture& picture, std::int32_t colour,
                                    std::int32_t columns, std::int32_t rows, ScanOrder order) {
  const Position firstOfArea{order.rightToLeft ? columns - 1 : 0, order.bottomUp ? rows - 1 : 0};
  const PictureFormat& format = picture.format();
  switch (format.bitCount) {
    case 1:
    case 4:
    case 8: {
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
      if (count == indices) return firstOfArea;
      if (format.bitCount == 1) {
        // One index of two: the matching pixels are those that differ from
        // a byte of the other index.
        const BitMatcher m{static_cast<std::uint8_t>(last == 0 ? 0xFF : 0x00)};
        return Scan(picture, m, columns, rows, order);
      }
      if (format.bitCount == 4) return Scan(picture, NibbleMatcher(matching), columns, rows, order);
      if (count == 1)
        return Scan(picture, ByteMatcher{static_cast<std::uint8_t>(last)}, columns, rows, order);
      return Scan(picture, BytesMatcher(matching), columns, rows, order);
    }
    case 24: {
      const Bgr24Matcher m(static_cast<std::uint8_t>(colour >> 16),
                           static_cast<std::uint8_t>(colour >> 8),
                           static_cast<std::uint8_t>(colour));
      return Scan(picture, m, columns, rows, order);
    }
    case 16:
    case 32:
      return ScanBitFields(picture, colour, columns, rows, order);
    default:  // a pixel format that reads as black everywhere
      if (colour == 0) return firstOfArea;
      return std::nullopt;
  }
}

// The first position in scan order outside the bitmap: those of the columns
// from the bitmap's width on, and the rows from its height on.
std::optional<Position> FirstOutside(std::int32_t areaWidth, std::int32_t areaHeight,
                                     std::int32_t bitmapWidth, std::int32_t bitmapHeight,
                                     ScanOrder order) {
  const bool outsideColumns = areaWidth >= bitmapWidth;
  const bool outsideRows = areaHeight >= bitmapHeight;
  if (!order.rightToLeft) {
    if (outsideRows) {  // column 0 already reaches below the bitmap
      if (order.bottomUp) return Position{0, areaHeight};
      return Position{0, bitmapWidth == 0 ? 0 : bitmapHeight};
    }
    if (outsideColumns) return Position{bitmapWidth, order.bottomUp ? areaHeight : 0};
    return std::nullopt;
  }
  // Column W comes first: it lies outside, or reaches below the bitmap, or
  // no column does.
  if (outsideColumns) return Position{areaWidth, order.bottomUp ? areaHeight : 0};
  if (outsideRows) return Position{areaWidth, order.bottomUp ? areaHeight : bitmapHeight};
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The four searches of a 24-bit picture at once, in one pass over the rows
// from the top: each corner's rule picks among the matches as its own scan
// order would (HG the first of the leftmost column, BG the last of it, HD and
// BD likewise on the rightmost column), and each row is only read where a
// corner could still improve.

struct FourCorners {
  std::array<std::int32_t, 4> colours{};
  std::array<std::optional<Position>, 4> best;

  // A match of colour c at (x, y), the rows taken from the top and each row
  // from the left.
  void Hit(std::size_t c, std::int32_t x, std::int32_t y) {
    const std::optional<Position>& b = best[c];
    const bool wins = !b || (c == 0   ? x < b->x   // HG: further left, the earlier row keeps a tie
                             : c == 1 ? x > b->x   // HD: further right, the earlier row keeps a tie
                             : c == 2 ? x <= b->x  // BG: further left, the later row wins a tie
                                      : x >= b->x);  // BD: further right, the later row wins a tie
    if (wins) best[c] = Position{x, y};
  }

  void Pixels(const std::uint8_t* row, std::int32_t from, std::int32_t to, std::int32_t y) {
    for (std::int32_t x = from; x < to; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
      const std::int32_t v = p[2] | (p[1] << 8) | (p[0] << 16);
      for (std::size_t c = 0; c < 4; ++c)
        if (v == colours[c]) Hit(c, x, y);
    }
  }

  // The columns [0, leftEnd) and [rightBegin, columns) where a corner could
  // still improve.
  std::int32_t LeftEnd(std::int32_t columns) const {
    if (!best[0] || !best[2]) return columns;
    return std::max(best[0]->x, best[2]->x + 1);
  }
  std::int32_t RightBegin() const {
    if (!best[1] || !best[3]) return 0;
    return std::min(best[1]->x + 1, best[3]->x);
  }
};

#if defined(PIVEX_SEARCH_AVX2)
// The pixels [from, to) of a row, 32 at a time: every byte is compared with
// the byte of each colour at its place in a pixel and the matches of the four
// colours or-ed together; only a pixel whose three bytes all match is then
// looked at, colour by colour.
__attribute__((target("avx2"))) void FourRow24(FourCorners& four, const std::uint8_t* row,
                                               std::int32_t from, std::int32_t to, std::int32_t y,
                                               const std::uint8_t (&patterns)[4][96]) {
  __m256i pattern[4][3];
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 3; ++k) pattern[c][k] = Load256(patterns[c] + 32 * k);
  std::int32_t x = from;
  for (; to - x >= 32; x += 32) {
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
    std::uint64_t masks[3];
    for (int k = 0; k < 3; ++k) {
      const __m256i v = Load256(p + 32 * k);
      const __m256i any = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v, pattern[0][k]), _mm256_cmpeq_epi8(v, pattern[1][k])),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, pattern[2][k]),
                          _mm256_cmpeq_epi8(v, pattern[3][k])));
      masks[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
    }
    // Bytes 0-63 hold pixels 0 to 20 whole, bytes 32-95 pixels 11 to 31.
    const std::uint64_t low = masks[0] | (masks[1] << 32), high = masks[1] | (masks[2] << 32);
    if (((low & (low >> 1) & (low >> 2) & 0x1249249249249249) |
         (high & (high >> 1) & (high >> 2) & 0x2492492492492492)) != 0)
      four.Pixels(row, x, x + 32, y);
  }
  four.Pixels(row, x, to, y);
}
#endif

std::array<std::optional<Position>, 4> FourInside24(const Picture& picture,
                                                    const std::array<std::int32_t, 4>& colours,
                                                    std::int32_t columns, std::int32_t rows) {
  FourCorners four;
  four.colours = colours;
#if defined(PIVEX_SEARCH_AVX2)
  alignas(32) std::uint8_t patterns[4][96];
  for (std::size_t c = 0; c < 4; ++c)
    for (std::size_t i = 0; i < 96; i += 3) {
      patterns[c][i] = static_cast<std::uint8_t>(colours[c] >> 16);  // blue
      patterns[c][i + 1] = static_cast<std::uint8_t>(colours[c] >> 8);
      patterns[c][i + 2] = static_cast<std::uint8_t>(colours[c]);
    }
  const bool avx2 = HasAvx2();
#endif
  const auto scan = [&](const std::uint8_t* row, std::int32_t from, std::int32_t to,
                        std::int32_t y) {
#if defined(PIVEX_SEARCH_AVX2)
    if (avx2) return FourRow24(four, row, from, to, y, patterns);
#endif
    four.Pixels(row, from, to, y);
  };
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = picture.row(y);
    const std::int32_t leftEnd = four.LeftEnd(columns), rightBegin = four.RightBegin();
    if (leftEnd >= rightBegin) {
      scan(row, 0, columns, y);
    } else {
      scan(row, 0, leftEnd, y);
      scan(row, rightBegin, columns, y);
    }
  }
  return four.best;
}

}  // namespace

SearchOutcome SearchCorner(const ShownPicture& shown, Corner corner, std::string_view pText) {
  const std::int32_t width = shown.width;
  const std::int32_t height = shown.height;
  if (width < 0) return {};
  const ScanOrder order = OrderOf(corner);
  const std::int32_t lastColumn = order.rightToLeft ? 0 : width;
  if (height < 0) return {lastColumn, std::nullopt};
  const SearchOutcome notFound{lastColumn, order.bottomUp ? 0 : height};

  const std::optional<std::int32_t> colour = ParseColourText(pText);
  if (!colour) return notFound;

  const Picture& bitmap = shown.bitmap;
  std::optional<Position> found;
  if (*colour == kNoColour) {
    found = FirstOutside(width, height, bitmap.width(), bitmap.height(), order);
  } else if (*colour >= 0 && *colour <= kLargestColour) {
    // The part of the area inside the bitmap; width + 1 may not fit 32 bits.
    const auto columns =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{width} + 1, bitmap.width()));
    const auto rows = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{height} + 1, bitmap.height()));
    if (columns > 0 && rows > 0) found = FirstInside(bitmap, *colour, columns, rows, order);
  }
  if (!found) return notFound;
  return {found->x, found->y};
}

std::array<SearchOutcome, 4> SearchCorners(const ShownPicture& shown,
                                           const std::array<std::string, 4>& pTexts) {
  std::array<SearchOutcome, 4> outcomes;
  std::array<std::int32_t, 4> colours{};
  bool together = shown.width >= 0 && shown.height >= 0 && shown.bitmap.format().bitCount == 24;
  for (std::size_t c = 0; c < 4 && together; ++c) {
    const std::optional<std::int32_t> colour = ParseColourText(pTexts[c]);
    together = colour && *colour >= 0 && *colour <= kLargestColour;
    if (together) colours[c] = *colour;
  }
  const auto columns = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{shown.width} + 1, shown.bitmap.width()));
  const auto rows = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{shown.height} + 1, shown.bitmap.height()));
  if (!together || columns <= 0 || rows <= 0) {
    for (const Corner corner : kCorners) {
      const auto c = static_cast<std::size_t>(corner);
      outcomes[c] = SearchCorner(shown, corner, pTexts[c]);
    }
    return outcomes;
  }
  const std::array<std::optional<Position>, 4> found =
      FourInside24(shown.bitmap, colours, columns, rows);
  for (const Corner corner : kCorners) {
    const auto c = static_cast<std::size_t>(corner);
    const ScanOrder order = OrderOf(corner);
    outcomes[c] = found[c] ? SearchOutcome{found[c]->x, found[c]->y}
                           : SearchOutcome{order.rightToLeft ? 0 : shown.width,
                                           order.bottomUp ? 0 : shown.height};
  }
  return outcomes;
}

void TestCorner(const ShownPicture& shown, CornerFields& fields, Corner corner) {
  const std::string pText = fields.P(corner);
  const SearchOutcome outcome = SearchCorner(shown, corner, pText);
  if (outcome.x) fields.SetX(corner, std::to_string(*outcome.x));
  if (outcome.y) fields.SetY(corner, std::to_string(*outcome.y));
}

}  // namespace pivex::engine
