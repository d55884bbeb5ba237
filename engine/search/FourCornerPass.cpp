#include "engine/search/FourCornerPass.h"

#include <algorithm>

#include "engine/picture/SearchVectors.h"
#include "engine/search/CornerFields.h"

namespace pivex::engine {
inline namespace search {
namespace cornerscan {

namespace {

// The four searches of a 24-bit picture at once, in one pass over the rows
// from the top: each corner's rule picks among the matches as its own scan
// order would (HG the first of the leftmost column, BG the last of it, HD and
// BD likewise on the rightmost column), and each row is only read where a
// corner could still improve.

struct FourCorners {
  std::array<std::int32_t, 4> colours{};
  std::array<std::optional<Position>, 4> best;

  std::optional<Position>& Best(Corner corner) { return best[static_cast<std::size_t>(corner)]; }
  const std::optional<Position>& Best(Corner corner) const {
    return best[static_cast<std::size_t>(corner)];
  }

  // Whether a match at column x beats the corner's best so far, the rows
  // taken from the top.
  static bool Wins(Corner corner, std::int32_t x, const Position& b) {
    switch (corner) {
      case Corner::HG:  // further left, the earlier row keeps a tie
        return x < b.x;
      case Corner::HD:  // further right, the earlier row keeps a tie
        return x > b.x;
      case Corner::BG:  // further left, the later row wins a tie
        return x <= b.x;
      case Corner::BD:  // further right, the later row wins a tie
        break;
    }
    return x >= b.x;
  }

  // The pixels [from, to) of row y, one at a time.
  void Pixels(const std::uint8_t* row, std::int32_t from, std::int32_t to, std::int32_t y) {
    for (std::int32_t x = from; x < to; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
      const std::int32_t v = p[2] | (p[1] << 8) | (p[0] << 16);
      for (const Corner corner : kCorners) {
        std::optional<Position>& b = Best(corner);
        if (v == colours[static_cast<std::size_t>(corner)] && (!b || Wins(corner, x, *b)))
          b = Position{x, y};
      }
    }
  }

  // The columns [0, leftEnd) and [rightBegin, columns) where a corner could
  // still improve.
  std::int32_t LeftEnd(std::int32_t columns) const {
    const std::optional<Position>&hg = Best(Corner::HG), &bg = Best(Corner::BG);
    if (!hg || !bg) return columns;
    return std::max(hg->x, bg->x + 1);
  }
  std::int32_t RightBegin() const {
    const std::optional<Position>&hd = Best(Corner::HD), &bd = Best(Corner::BD);
    if (!hd || !bd) return 0;
    return std::min(hd->x + 1, bd->x);
  }
};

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

}  // namespace

std::array<std::optional<Position>, 4> FourInside24(const Picture& picture,
                                                    const std::array<std::int32_t, 4>& colours,
                                                    std::int32_t columns, std::int32_t rows) {
  FourCorners four;
  four.colours = colours;
  alignas(32) std::uint8_t patterns[4][96];
  for (std::size_t c = 0; c < 4; ++c)
    for (std::size_t i = 0; i < 96; i += 3) {
      patterns[c][i] = static_cast<std::uint8_t>(colours[c] >> 16);  // blue
      patterns[c][i + 1] = static_cast<std::uint8_t>(colours[c] >> 8);
      patterns[c][i + 2] = static_cast<std::uint8_t>(colours[c]);
    }
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = picture.row(y);
    const std::int32_t leftEnd = four.LeftEnd(columns), rightBegin = four.RightBegin();
    if (leftEnd >= rightBegin) {
      FourRow24(four, row, 0, columns, y, patterns);
    } else {
      FourRow24(four, row, 0, leftEnd, y, patterns);
      FourRow24(four, row, rightBegin, columns, y, patterns);
    }
  }
  return four.best;
}

}  // namespace cornerscan
}  // namespace search
}  // namespace pivex::engine
