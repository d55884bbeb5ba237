#include "engine/LookAhead.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "engine/CropFiles.h"
#include "engine/Picture.h"

namespace pivex::engine {
namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

// The shown picture and `ahead` prepared ones, each of these with JPEG bytes
// of at most half its size once there are two, against what a run may take.
bool Fits(std::size_t pictureBytes, int ahead) {
  const double picture = static_cast<double>(pictureBytes);
  const double held = picture * (1 + ahead * (ahead >= 2 ? 1.5 : 1.0));
  return held <= 2.5 * picture + static_cast<double>(kRunOverheadBytes);
}

// As many pictures are prepared as fit, one at least, four at most.
TEST(LookAhead, PicturesPreparedAtOnceFollowTheRunsMemory) {
  const struct {
    std::size_t bytes;
    int expected;
  } cases[] = {
      {0, 4},        {1024, 4},     {2 * kMB, 4},  {6 * kMB, 4},  {16 * kMB, 2},
      {25 * kMB, 2}, {26 * kMB, 2}, {27 * kMB, 1}, {80 * kMB, 1}, {2048 * kMB, 1},
  };
  for (const auto& c : cases) {
    const int ahead = PicturesAhead(c.bytes);
    EXPECT_EQ(ahead, c.expected) << c.bytes;
    EXPECT_TRUE(Fits(c.bytes, ahead)) << c.bytes;
    EXPECT_TRUE(ahead == 4 || !Fits(c.bytes, ahead + 1)) << c.bytes;
  }
}

TEST(LookAhead, JpegBytesMadeAheadTakeAtMostHalfThePicture) {
  EXPECT_EQ(JpegAheadBytes(2 * kMB), kMB);
  EXPECT_EQ(JpegAheadBytes(25 * kMB), 25 * kMB / 2);
  EXPECT_EQ(JpegAheadBytes(2048 * kMB), JpegCropFile::kInMemoryBytes);
}

}  // namespace
}  // namespace pivex::engine
