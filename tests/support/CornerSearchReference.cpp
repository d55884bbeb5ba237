/*
 * Walks the columns from the corner's side, and each column from the corner's end, until a pixel's
 * colour text equals pText.
 */
#include "tests/support/CornerSearchReference.h"

#include <cstdint>

#include "engine/picture/PixelRead.h"

namespace pivex::testsupport {

using engine::Corner;
using engine::SearchOutcome;

SearchOutcome SearchCornerReference(const engine::ShownPicture& shown, Corner corner,
                                    std::string_view pText) {
  SearchOutcome out;
  const std::int32_t w = shown.width;
  if (w < 0) return out;
  const bool rightToLeft = corner == Corner::HD || corner == Corner::BD;
  const bool bottomUp = corner == Corner::BG || corner == Corner::BD;
  // Both ends count: width 10 gives 11 columns. The 64-bit counter lets the loop end even at the
  // largest 32-bit width.
  for (std::int64_t i = 0; i <= w; ++i) {
    const auto x = static_cast<std::int32_t>(rightToLeft ? w - i : i);
    // Recorded before comparing, so a search without a match returns the last position tried.
    out.x = x;
    const std::int32_t h = shown.height;
    if (h < 0) continue;
    for (std::int64_t j = 0; j <= h; ++j) {
      const auto y = static_cast<std::int32_t>(bottomUp ? h - j : j);
      out.y = y;
      if (engine::ColourText(engine::ReadPixel(shown.bitmap, x, y)) == pText) return out;
    }
  }
  return out;
}

}  // namespace pivex::testsupport
