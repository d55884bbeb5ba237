/*
 * Computes the scroll distance and a line's position from plain integers, with no state.
 */
#include "about/ScrollGeometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pivex::about {

ScrollGeometry ComputeScrollGeometry(int lineCount, int lineHeight, int boxHeight) {
  // Widened to 64 bits before multiplying, so the product cannot overflow; 33 lines of 15 give
  // 495.
  const std::int64_t allLines = std::int64_t{lineCount} * lineHeight;
  const std::int64_t travel = std::min<std::int64_t>(std::max<std::int64_t>(boxHeight, allLines),
                                                     std::numeric_limits<int>::max());
  return {lineHeight, boxHeight, static_cast<int>(travel)};
}

int LineY(const ScrollGeometry& geometry, int index, int offset) {
  return index * geometry.lineHeight + geometry.boxHeight - offset;
}

}  // namespace pivex::about
