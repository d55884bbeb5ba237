#include "engine/series/RunBudget.h"

#include <algorithm>

namespace pivex::engine {

std::size_t RunBudget::Limit(std::size_t pictureBytes) const {
  const std::size_t largest = std::max(largest_, pictureBytes);
  return largest * 2 + largest / 2 + overheadBytes_;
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

void RunBudget::Return(std::size_t bytes) {
  held_ -= std::min(bytes, held_);
}

}  // namespace pivex::engine
