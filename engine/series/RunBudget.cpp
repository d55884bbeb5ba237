/*
 * Derives a run's memory limit from the largest picture taken so far and checks held bytes against
 * it; returning bytes lowers what is held but not that largest size, so the limit stays.
 */
#include "engine/series/RunBudget.h"

#include <algorithm>

namespace pivex::engine {
inline namespace series {

int RunBudget::InFlight(std::size_t pictureBytes) const {
  const std::size_t largest = std::max(largest_, pictureBytes);
  // No picture size is known yet, and the division below needs a nonzero one.
  if (largest == 0) return std::max(mostInFlight_, 1);
  const std::size_t fixed = overheadBytes_ + largest + largest / 2;
  // With 100 usable, overhead 10 and largest 20, fixed is 40 and 3 fit. The comparison keeps the
  // unsigned subtraction from wrapping.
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
  // Take may push held_ past the limit, which leaves no room.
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

void RunBudget::Return(std::size_t bytes) {
  // Capped so that held_ stops at zero.
  held_ -= std::min(bytes, held_);
}

}  // namespace series
}  // namespace pivex::engine
