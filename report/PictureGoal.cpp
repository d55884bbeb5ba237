#include "report/PictureGoal.h"

#include <algorithm>
#include <cstdint>

namespace pivex::report {

namespace {

constexpr std::int64_t kTwipsPerPixel = 1440 / 96;

// A scale factor as a fraction, compared and applied without rounding on
// the way.
struct Scale {
  std::int64_t numerator;
  std::int64_t denominator;
  bool operator<(const Scale& other) const {
    return numerator * other.denominator < other.numerator * denominator;
  }
  // `length` scaled, rounded to the nearest twip.
  std::int64_t Of(std::int64_t length) const {
    return (length * numerator + denominator / 2) / denominator;
  }
};

}  // namespace

GoalSize FittedGoal(PixelSize pixels) {
  const std::int64_t width = std::max<std::int64_t>(pixels.width, 1) * kTwipsPerPixel;
  const std::int64_t height = std::max<std::int64_t>(pixels.height, 1) * kTwipsPerPixel;
  // Down to the page, never up.
  const Scale down =
      std::min({Scale{1, 1}, Scale{kTextAreaWidth, width}, Scale{kTallestGoal, height}});
  // Up until the thin side is thick enough, wherever the page left it.
  const Scale up{kThinnestGoal, std::min(width, height)};
  const Scale scale = std::max(down, up);
  return {static_cast<std::int32_t>(
              std::clamp<std::int64_t>(scale.Of(width), kThinnestGoal, kTextAreaWidth)),
          static_cast<std::int32_t>(
              std::clamp<std::int64_t>(scale.Of(height), kThinnestGoal, kTallestGoal))};
}

}  // namespace pivex::report
