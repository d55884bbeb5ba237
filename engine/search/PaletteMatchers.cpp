#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/picture/Picture.h"
#include "engine/picture/SearchVectors.h"
#include "engine/search/CornerScan.h"
#include "engine/search/KindMatchers.h"

// The matchers of palette pictures (1, 4 and 8 bits): the colour is turned
// once into the indices of the colour table that hold it, so that no pixel
// is read as a colour.

namespace pivex::engine {
inline namespace search {
namespace cornerscan {

namespace {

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

// Each matcher is a template on the level of vector code it runs, chosen
// once per search (CornerMatchers.cpp); its vector parts are there only from
// the level that has them, beside the scalar code they stand for.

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

}  // namespace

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

template std::optional<Position> ScanPalette<Vectors::Scalar>(const Picture&, std::int32_t,
                                                              std::int32_t, std::int32_t,
                                                              ScanOrder);
template std::optional<Position> ScanPalette<Vectors::Sse2>(const Picture&, std::int32_t,
                                                            std::int32_t, std::int32_t, ScanOrder);
template std::optional<Position> ScanPalette<Vectors::Avx2>(const Picture&, std::int32_t,
                                                            std::int32_t, std::int32_t, ScanOrder);

}  // namespace cornerscan
}  // namespace search
}  // namespace pivex::engine
