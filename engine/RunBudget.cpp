/*
 * Turns the memory this process may use into limits on picture sizes, and keeps the running
 * account of a series. The account's limit is recomputed from the largest picture taken so far, so
 * it grows with the pictures and does not shrink when bytes are returned.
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
  return BytesAllowed(Picture::RowLength(width, bitCount) * static_cast<std::uint64_t>(height));
}

// The inverse of 2.5 times: with 500 MB left after the overhead, 500 / 5 * 2 allows 200 MB.
// Dividing first keeps the product from overflowing.
bool BytesAllowed(std::uint64_t bytes) {
  const std::uint64_t usable = UsableMemory();
  return usable > kRunOverheadBytes && bytes <= (usable - kRunOverheadBytes) / 5 * 2;
}

std::size_t PicturesMemory() {
  const std::uint64_t usable = UsableMemory();
  const std::uint64_t pictures = usable > kProgramBytes ? usable - kProgramBytes : 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(pictures, SIZE_MAX));
}

std::size_t JpegAheadBytes(std::size_t pictureBytes) {
  return std::min(kJpegInMemoryBytes, pictureBytes / 2);
}

// With 400 MB usable, 16 MB of overhead and a largest picture of 100 MB, 166 MB are fixed and 234
// / 100 lets 2 be in flight. The result is at least 1 even when none fits.
int RunBudget::InFlight(std::size_t pictureBytes) const {
  const std::size_t largest = std::max(largest_, pictureBytes);
  if (largest == 0) return std::max(mostInFlight_, 1);
  const std::size_t fixed = overheadBytes_ + largest + largest / 2;
  const std::size_t fitting = usableBytes_ > fixed ? (usableBytes_ - fixed) / largest : 0;
  return static_cast<int>(
      std::clamp<std::size_t>(fitting, 1, static_cast<std::size_t>(std::max(mostInFlight_, 1))));
}

std::size_t RunBudget::Limit(std::size_t pictureBytes) const {
  const std::size_t largest = std::max(largest_, pictureBytes);
  return largest + largest / 2 + largest * static_cast<std::size_t>(InFlight(pictureBytes)) +
         overheadBytes_;
}

std::size_t RunBudget::Room() const {
  const std::size_t limit = Limit();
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

// Returning more than is held stops at zero instead of wrapping round.
void RunBudget::Return(std::size_t bytes) {
  held_ -= std::min(bytes, held_);
}

}  // namespace pivex::engine
