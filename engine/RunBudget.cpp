/*
 * Decides which picture sizes are allowed and keeps the count of bytes a run holds, both from the
 * same rule of 2.5 times the largest picture plus an overhead.
 */
#include "engine/RunBudget.h"

#include <algorithm>

#include "engine/MemoryLimit.h"
#include "engine/Picture.h"

namespace pivex::engine {

bool SizeAllowed(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  if (width < 0 || height < 0) return false;
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > kMaxPixels) return false;
  const std::uint64_t bytes =
      Picture::RowLength(width, bitCount) * static_cast<std::uint64_t>(height);
  const std::uint64_t usable = UsableMemory();
  // The first test keeps the unsigned subtraction from wrapping. Dividing by 5 and doubling undoes
  // the factor 2.5: with 1040 MiB usable, 1000 remain and a picture may take 400.
  return usable > kRunOverheadBytes && bytes <= (usable - kRunOverheadBytes) / 5 * 2;
}

std::size_t JpegAheadBytes(std::size_t pictureBytes) {
  return std::min(kJpegInMemoryBytes, pictureBytes / 2);
}

std::size_t RunBudget::Limit(std::size_t pictureBytes) const {
  const std::size_t largest = std::max(largest_, pictureBytes);
  // 2.5 times in whole numbers: 100 bytes give 250 before the overhead.
  return largest * 2 + largest / 2 + overheadBytes_;
}

std::size_t RunBudget::Room() const {
  const std::size_t limit = Limit();
  // Take may push held_ past the limit; the room is then 0, not a wrapped huge number.
  return held_ < limit ? limit - held_ : 0;
}

bool RunBudget::Fits(std::size_t bytes, std::size_t pictureBytes) const {
  return held_ + bytes <= Limit(pictureBytes);
}

bool RunBudget::TryTake(std::size_t bytes, std::size_t pictureBytes) {
  if (!Fits(bytes, pictureBytes)) return false;
  Take(bytes, pictureBytes);
  return true;
}

void RunBudget::Take(std::size_t bytes, std::size_t pictureBytes) {
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  largest_ = std::max(largest_, pictureBytes);
}

void RunBudget::Return(std::size_t bytes) {
  held_ -= std::min(bytes, held_);
}

}  // namespace pivex::engine
