#include "engine/series/RunBudget.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "engine/picture/PictureSize.h"

namespace pivex::engine {
namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

TEST(RunBudget, JpegBytesMadeAheadTakeAtMostHalfThePicture) {
  EXPECT_EQ(JpegAheadBytes(2 * kMB), kMB);
  EXPECT_EQ(JpegAheadBytes(25 * kMB), 25 * kMB / 2);
  EXPECT_EQ(JpegAheadBytes(2048 * kMB), kJpegInMemoryBytes);
}

// Steps on one budget of 10 MB besides its pictures: what each asks or
// counts, whether it is taken, and what is held and may be held after it.
TEST(RunBudget, HoldsTwoAndAHalfTimesItsLargestPictureAndTheOverhead) {
  enum class Step { kTry, kTake, kReturn };
  const struct {
    Step step;
    std::size_t bytes;
    std::size_t pictureBytes;
    bool taken;
    std::size_t held;
    std::size_t limit;
  } steps[] = {
      {Step::kTry, 4 * kMB, 4 * kMB, true, 4 * kMB, 20 * kMB},     // 2.5 x 4 + 10
      {Step::kTry, 16 * kMB, 4 * kMB, true, 20 * kMB, 20 * kMB},   // exactly the limit
      {Step::kTry, 1, 0, false, 20 * kMB, 20 * kMB},               // one byte more
      {Step::kTry, 30 * kMB, 8 * kMB, false, 20 * kMB, 20 * kMB},  // a larger picture not taken
      {Step::kTry, 10 * kMB, 8 * kMB, true, 30 * kMB, 30 * kMB},   // ... counts once taken
      {Step::kReturn, 24 * kMB, 0, true, 6 * kMB, 30 * kMB},
      {Step::kTake, 40 * kMB, 2 * kMB, true, 46 * kMB, 30 * kMB},  // counted beyond the limit
      {Step::kTry, 1, 0, false, 46 * kMB, 30 * kMB},
      {Step::kReturn, 100 * kMB, 0, true, 0, 30 * kMB},  // never below nothing
  };
  RunBudget budget(10 * kMB);
  EXPECT_EQ(budget.Limit(), 10 * kMB);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    bool taken = true;
    if (s.step == Step::kTry) taken = budget.TryTake(s.bytes, s.pictureBytes);
    if (s.step == Step::kTake) budget.Take(s.bytes, s.pictureBytes);
    if (s.step == Step::kReturn) budget.Return(s.bytes);
    peak = std::max(peak, budget.Held());
    EXPECT_EQ(taken, s.taken) << "step " << i;
    EXPECT_EQ(budget.Held(), s.held) << "step " << i;
    EXPECT_EQ(budget.Limit(), s.limit) << "step " << i;
  }
  EXPECT_EQ(budget.Peak(), 46 * kMB);
  EXPECT_EQ(budget.Peak(), peak);
  EXPECT_EQ(budget.Largest(), 8 * kMB);
  EXPECT_EQ(budget.Limit(12 * kMB), 40 * kMB);  // as if a picture of 12 MB were the largest
}

// No negative size, and never more than kMaxPixels, whatever the memory.
TEST(RunBudget, PictureSizesAllowed) {
  EXPECT_TRUE(SizeAllowed(100, 100, 24));
  EXPECT_FALSE(SizeAllowed(-1, 100, 24));
  EXPECT_FALSE(SizeAllowed(65536, 65536, 1));
}

}  // namespace
}  // namespace pivex::engine
