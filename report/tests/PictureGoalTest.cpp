#include "report/PictureGoal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "report/JpegFrame.h"

namespace pivex::report {
namespace {

TEST(PictureGoal, TheTextAreaOfTheDocumentsPage) {
  EXPECT_EQ(kTextAreaWidth, 8706);
  EXPECT_EQ(kTextAreaHeight, 15278);
  EXPECT_LT(kTallestGoal, kTextAreaHeight);
}

TEST(PictureGoal, SizesOnThePage) {
  const struct {
    PixelSize pixels;
    GoalSize goal;
  } cases[] = {
      // 15 twips a pixel where that fits.
      {{37, 21}, {555, 315}},
      {{3, 2}, {45, 30}},
      {{580, 100}, {8700, 1500}},
      {{400, 1013}, {6000, 15195}},
      // Wider than the text area: its width, the height in proportion.
      {{581, 100}, {8706, 1498}},
      {{1200, 800}, {8706, 5804}},
      {{2500, 1500}, {8706, 5224}},
      {{1013, 1013}, {8706, 8706}},
      // Taller than the tallest goal: that height, the width in proportion.
      {{400, 1014}, {5996, 15200}},
      {{100, 2000}, {760, 15200}},
      // A thin side is made 20 twips, the other in proportion.
      {{1, 1}, {20, 20}},
      {{1, 300}, {20, 6000}},
      {{300, 1}, {6000, 20}},
      {{600, 2}, {8706, 29}},
      // Too thin for both: each side held on the page, at least 20 twips.
      {{1000, 2}, {8706, 20}},
      {{2000, 1}, {8706, 20}},
      {{1, 2000}, {20, 15200}},
      {{65535, 1}, {8706, 20}},
      {{65535, 65535}, {8706, 8706}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixels.width << " x " << c.pixels.height);
    EXPECT_EQ(FittedGoal(c.pixels), c.goal);
  }
}

// Every size a JPEG frame can have in steps that cross each bound: the goal
// lies on the page, at least 20 twips a side; a picture that fits keeps its
// 15 twips a pixel; another keeps its aspect to the nearest twip unless a
// side had to be held.
TEST(PictureGoal, EverySizeLiesOnThePageWithItsAspect) {
  const std::int32_t sides[] = {1,   2,   3,    5,    13,   19,   20,   100,   579,  580,
                                581, 760, 1013, 1014, 1500, 3000, 9999, 40000, 65535};
  for (const std::int32_t width : sides) {
    for (const std::int32_t height : sides) {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      const GoalSize goal = FittedGoal({width, height});
      EXPECT_GE(goal.width, kThinnestGoal);
      EXPECT_GE(goal.height, kThinnestGoal);
      EXPECT_LE(goal.width, kTextAreaWidth);
      EXPECT_LE(goal.height, kTallestGoal);
      const std::int64_t w = std::int64_t{width} * 15, h = std::int64_t{height} * 15;
      if (w <= kTextAreaWidth && h <= kTallestGoal && w >= 20 && h >= 20) {
        EXPECT_EQ(goal, (GoalSize{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)}));
      }
      const bool held = goal.width == kThinnestGoal || goal.height == kThinnestGoal;
      if (!held) {
        // goal.width / goal.height against w / h, each side off by half a
        // twip at most.
        EXPECT_LE(std::llabs(goal.width * h - goal.height * w), (w + h) / 2 + 1);
        EXPECT_TRUE(goal.width == kTextAreaWidth || goal.height == kTallestGoal || goal.width == w)
            << goal.width << " x " << goal.height;
      }
    }
  }
}

}  // namespace
}  // namespace pivex::report
