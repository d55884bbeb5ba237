/*
 * Decides whether a picture's size is acceptable, first by its pixel count, then by the memory
 * left after a fixed overhead.
 */
#include "engine/picture/PictureSize.h"

#include "engine/base/MemoryLimit.h"
#include "engine/base/RunMemory.h"
#include "engine/picture/Picture.h"

namespace pivex::engine {
inline namespace picture {

bool SizeAllowed(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  if (width < 0 || height < 0) return false;
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > kMaxPixels) return false;
  return BytesAllowed(Picture::RowLength(width, bitCount) * static_cast<std::uint64_t>(height));
}

bool BytesAllowed(std::uint64_t bytes) {
  const std::uint64_t usable = UsableMemory();
  // Two fifths is the inverse of 2.5 times: with 1000 bytes past the overhead, 400 pass. The first
  // test keeps the unsigned subtraction from wrapping.
  return usable > kRunOverheadBytes && bytes <= (usable - kRunOverheadBytes) / 5 * 2;
}

}  // namespace picture
}  // namespace pivex::engine
