#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "engine/picture/Picture.h"
#include "engine/search/CornerFields.h"

// The scan orders of the four corners, and the row scans that look for a
// colour in the pixel memory, row by row, in blocks of 16 pixels (passing
// over longer runs without a match at once where the pixel format allows),
// with a matcher of the picture's format (engine/search/CornerMatchers.cpp). The scan order
// of a corner (columns outer, rows inner) is honoured by keeping the best
// position found so far and narrowing the columns still worth looking at:
//  - left-to-right corners (HG, BG) look for the first match of each row left
//    of the best column so far, so a later row wins only with a column
//    strictly further left (the earlier row keeps a tie);
//  - right-to-left corners (HD, BD) look for the last match of each row right
//    of the best column so far;
//  - rows are taken top-down for HG and HD, bottom-up for BG and BD.
// A search that finds nothing thus reads each row of the area once.
//
// A matcher M tells whether the pixel at column x of a row has the target
// colour (Match), and gives the matches of the 16 pixels from a column that is
// a multiple of 16 as a bit mask, pixel k at bit k * M::kBits (Block). Block
// is only called on 16 pixels that all lie inside the bitmap. A matcher may
// also bring faster ways over whole blocks without a match (SkipForward and
// SkipBackward).
namespace pivex::engine {
inline namespace search {
namespace cornerscan {

// A position of the bitmap.
struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct ScanOrder {
  bool rightToLeft = false;  // columns from W down to 0
  bool bottomUp = false;     // rows from H down to 0
};

inline ScanOrder OrderOf(Corner corner) {
  return {corner == Corner::HD || corner == Corner::BD,
          corner == Corner::BG || corner == Corner::BD};
}

// The matches of the `count` pixels from column `first`, one at a time.
template <class M>
std::uint64_t ScalarBlock(const M& m, const std::uint8_t* row, std::int32_t first,
                          std::int32_t count) {
  std::uint64_t bits = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    if (m.Match(row, first + k)) bits |= std::uint64_t{1} << (static_cast<unsigned>(k) * M::kBits);
  }
  return bits;
}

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

}  // namespace cornerscan
}  // namespace search
}  // namespace pivex::engine
