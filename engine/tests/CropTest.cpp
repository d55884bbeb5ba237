/*
 * Checks how a picture is cropped in place: the pixels of a rectangle move to the top-left of the
 * bitmap, the rest of the bitmap stays as it was, and the shown area takes the rectangle's size.
 * Resultat is driven through the text fields of the four corners, ApplyCrop directly with a
 * rectangle. Results are compared with hand-computed values or with NaiveCrop, a slow reference
 * that must start from a copy taken before the crop. Numbered supplies pictures in which a
 * misplaced pixel is recognisable.
 */
#include "engine/crop/Crop.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/search/CornerSearch.h"
#include "engine/tests/RawPixels.h"

namespace pivex::engine {
namespace {

using testing::GetRaw;
using testing::PaletteFormat;
using testing::PlainFormat;
using testing::SetRaw;

// A 24-bit picture whose every pixel tells its own position.
ShownPicture Numbered(std::int32_t width, std::int32_t height) {
  ShownPicture shown;
  shown.Show(Picture(PlainFormat(24), width, height));
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      SetRaw(shown.bitmap, x, y, static_cast<std::uint32_t>(x | (y << 12)));
  return shown;
}

// The crop pixel by pixel from a snapshot of the bitmap.
void NaiveCrop(ShownPicture& shown, const CropRect& rect) {
  // Reads come from this copy because source and destination may overlap; reading the live bitmap
  // could pick up pixels already overwritten.
  const Picture before = shown.bitmap;
  // Computed in 64 bits, since the distance between two 32-bit edges may not fit in 32.
  const std::int64_t width = std::int64_t{rect.right} - rect.left;
  const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
  // The destination is clipped to the bitmap, not to the shown area. A reversed or empty rectangle
  // gives a size of zero or less, and the loops copy nothing.
  for (std::int64_t y = 0; y < height && y < before.height(); ++y) {
    for (std::int64_t x = 0; x < width && x < before.width(); ++x) {
      const std::int64_t sx = rect.left + x, sy = rect.top + y;
      // A source outside the bitmap leaves the destination pixel with its old value; it is not
      // blanked.
      if (sx < 0 || sy < 0 || sx >= before.width() || sy >= before.height()) continue;
      SetRaw(shown.bitmap, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
             GetRaw(before, static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)));
    }
  }
  // The area takes the unclipped extent, so it can be negative or larger than the bitmap.
  shown.width = static_cast<std::int32_t>(width);
  shown.height = static_cast<std::int32_t>(height);
}

std::vector<std::uint8_t> Bytes(const Picture& picture) {
  return {picture.data(), picture.data() + picture.byteSize()};
}

void SetCorner(CornerTexts& fields, Corner corner, std::int32_t x, std::int32_t y) {
  fields.SetX(corner, std::to_string(x));
  fields.SetY(corner, std::to_string(y));
}

// The rectangle is 110 - 10 = 100 wide and 220 - 20 = 200 high. Pixels outside that block must
// keep their old values, which is why the loops cover the whole bitmap.
TEST(Crop, MovesTheRectangleOfTheFourCornersToTheTopLeft) {
  ShownPicture shown = Numbered(130, 240);
  const Picture before = shown.bitmap;
  CornerTexts fields;
  SetCorner(fields, Corner::HG, 10, 20);
  SetCorner(fields, Corner::HD, 110, 20);
  SetCorner(fields, Corner::BG, 10, 220);
  SetCorner(fields, Corner::BD, 110, 220);

  EXPECT_EQ(Resultat(shown, fields), (CropRect{10, 20, 110, 220}));
  EXPECT_EQ(shown.width, 100);
  EXPECT_EQ(shown.height, 200);
  for (std::int32_t y = 0; y < 240; ++y) {
    for (std::int32_t x = 0; x < 130; ++x) {
      const bool moved = x < 100 && y < 200;
      const std::uint32_t want = moved ? GetRaw(before, x + 10, y + 20) : GetRaw(before, x, y);
      ASSERT_EQ(GetRaw(shown.bitmap, x, y), want) << x << ", " << y;
    }
  }
  EXPECT_EQ(fields.X(Corner::HG), "10");  // the fields stay as they were
}

// The corners disagree on every side: left is min(12, 10) = 10, top min(20, 25) = 20, right
// max(115, 110) = 115 and bottom max(230, 220) = 230.
TEST(Crop, EachEdgeTakesTheOuterOfItsTwoCorners) {
  CornerTexts fields;
  SetCorner(fields, Corner::HG, 12, 20);
  SetCorner(fields, Corner::HD, 115, 25);
  SetCorner(fields, Corner::BG, 10, 230);
  SetCorner(fields, Corner::BD, 110, 220);
  EXPECT_EQ(CropRectFromFields(fields), (CropRect{10, 20, 115, 230}));

  ShownPicture shown = Numbered(120, 240);
  ShownPicture expected = shown;
  Resultat(shown, fields);
  NaiveCrop(expected, {10, 20, 115, 230});
  EXPECT_EQ(shown.width, 105);
  EXPECT_EQ(shown.height, 210);
  EXPECT_EQ(Bytes(shown.bitmap), Bytes(expected.bitmap));
}

// Source and destination coincide here, so not one byte may change although the area does.
TEST(Crop, AtTheOriginOnlyShrinksTheArea) {
  ShownPicture shown = Numbered(80, 60);
  const std::vector<std::uint8_t> before = Bytes(shown.bitmap);
  ApplyCrop(shown, {0, 0, 50, 40});
  EXPECT_EQ(Bytes(shown.bitmap), before);
  EXPECT_EQ(shown.width, 50);
  EXPECT_EQ(shown.height, 40);
}

// The message of the failure of Resultat, or "" when it does not fail.
std::string FailureOf(ShownPicture& shown, const CornerFields& fields) {
  try {
    // Only a Failure is turned into text; another exception escapes and fails the calling test.
    Resultat(shown, fields);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(Crop, TheFirstFieldThatIsNoNumberIsNamedAndNothingChanges) {
  // The order in which the fields are converted.
  const struct {
    Corner corner;
    bool isX;
  } order[] = {{Corner::HG, true}, {Corner::BG, true}, {Corner::HG, false}, {Corner::HD, false},
               {Corner::BD, true}, {Corner::HD, true}, {Corner::BD, false}, {Corner::BG, false}};
  // Fields before index bad get a valid number and the rest stay unconvertible, so the failure
  // must name exactly order[bad]. With bad = 2, XHG and XBG hold "5" and YHG is reported.
  for (std::size_t bad = 0; bad < std::size(order); ++bad) {
    CornerTexts fields;  // every field still holds its own name
    for (std::size_t i = 0; i < bad; ++i) {
      if (order[i].isX)
        fields.SetX(order[i].corner, "5");
      else
        fields.SetY(order[i].corner, "5");
    }
    std::string name(1, order[bad].isX ? 'X' : 'Y');
    name.append(CornerName(order[bad].corner));
    ShownPicture shown = Numbered(30, 20);
    const std::vector<std::uint8_t> before = Bytes(shown.bitmap);
    EXPECT_EQ(FailureOf(shown, fields), messages::NotAnInteger(name));
    EXPECT_EQ(Bytes(shown.bitmap), before) << name;
    EXPECT_EQ(shown.width, 30);
    EXPECT_EQ(shown.height, 20);
  }

  // Only the top-left corner learned.
  CornerTexts fields;
  // XHG converts, so the next field in the order, XBG, is the one named. The message is spelled
  // out here, whereas the loop above takes it from NotAnInteger.
  SetCorner(fields, Corner::HG, 3, 4);
  fields.SetP(Corner::HG, "0");
  ShownPicture shown = Numbered(30, 20);
  EXPECT_EQ(FailureOf(shown, fields), "'XBG' n'est pas une valeur entière correcte");
}

TEST(Crop, TheSameCommandTwiceMovesAgain) {
  ShownPicture shown = Numbered(40, 30);
  ShownPicture expected = shown;
  CornerTexts fields;
  SetCorner(fields, Corner::HG, 3, 2);
  SetCorner(fields, Corner::HD, 23, 2);
  SetCorner(fields, Corner::BG, 3, 17);
  SetCorner(fields, Corner::BD, 23, 17);
  Resultat(shown, fields);
  const std::vector<std::uint8_t> once = Bytes(shown.bitmap);
  Resultat(shown, fields);
  NaiveCrop(expected, {3, 2, 23, 17});
  NaiveCrop(expected, {3, 2, 23, 17});
  EXPECT_NE(Bytes(shown.bitmap), once);
  EXPECT_EQ(Bytes(shown.bitmap), Bytes(expected.bitmap));
  // The second crop reads the bitmap the first one left: (0, 0) receives (3, 2), which by then
  // holds the original (6, 4).
  EXPECT_EQ(GetRaw(shown.bitmap, 0, 0), GetRaw(Numbered(40, 30).bitmap, 6, 4));
}

TEST(Crop, FourCornersNotFoundGiveANegativeArea) {
  ShownPicture shown;
  shown.Show(Picture(PlainFormat(24), 640, 480));  // black: no red pixel
  CornerTexts fields;
  for (Corner corner : kCorners) {
    fields.SetP(corner, "255");
    TestCorner(shown, fields, corner);
  }
  // The rectangle comes out reversed, with a width of 0 - 640 and a height of 0 - 480, and is
  // accepted without a failure.
  EXPECT_EQ(Resultat(shown, fields), (CropRect{640, 480, 0, 0}));
  EXPECT_EQ(shown.width, -640);
  EXPECT_EQ(shown.height, -480);
  // Every pixel is black, yet searching for colour 0 in the negative area must still give the
  // default outcome.
  EXPECT_EQ(SearchCorner(shown, Corner::HG, "0"), SearchOutcome{});
}

TEST(Crop, CopiesAsFromASnapshotInEveryPixelFormat) {
  // The fixed seed repeats the same cases on every run, so a reported mismatch can be reproduced.
  std::mt19937 random(7);
  const PictureFormat formats[] = {PaletteFormat(1, {}), PaletteFormat(4, {}), PaletteFormat(8, {}),
                                   PlainFormat(16),      PlainFormat(24),      PlainFormat(32)};
  for (const PictureFormat& format : formats) {
    for (int trial = 0; trial < 60; ++trial) {
      // Widths run from 0 to 44 and heights from 0 to 8, so bitmaps without pixels are included.
      const auto width = static_cast<std::int32_t>(random() % 45);
      const auto height = static_cast<std::int32_t>(random() % 9);
      ShownPicture shown;
      shown.Show(Picture(format, width, height));
      // The whole buffer is filled rather than pixel by pixel, so the byte comparison also notices
      // a change to a byte that belongs to no pixel.
      for (std::size_t i = 0; i < shown.bitmap.byteSize(); ++i)
        shown.bitmap.data()[i] = static_cast<std::uint8_t>(random());
      const auto pick = [&random](std::int32_t low, std::int32_t high) {
        // Both ends are included, hence the + 1: pick(-8, -1) chooses among 8 values.
        return low + static_cast<std::int32_t>(random() % static_cast<unsigned>(high - low + 1));
      };
      // Odd and even offsets, the top row kept or not, sources partly or
      // wholly outside the bitmap, empty and reversed rectangles.
      const std::int32_t left = trial % 3 == 0 ? pick(-8, -1) : pick(0, width + 3);
      const std::int32_t top = trial % 4 == 0 ? 0 : pick(-4, height + 2);
      const CropRect rect{left, top, left + pick(-3, width + 8), top + pick(-2, height + 4)};
      ShownPicture expected = shown;
      NaiveCrop(expected, rect);
      ApplyCrop(shown, rect);
      ASSERT_EQ(Bytes(shown.bitmap), Bytes(expected.bitmap))
          << format.bitCount << " bits, bitmap " << width << " x " << height << ", rect "
          << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom;
      ASSERT_EQ(shown.width, expected.width);
      ASSERT_EQ(shown.height, expected.height);
    }
  }
}

// The width is 2147483647 + 2147483648 = 4294967295, which wraps to -1 in 32 bits. Source columns
// start at -2147483648, far left of the bitmap, so no pixel has a source.
TEST(Crop, AnExtentBeyond32BitsWrapsInTheAreaAndCopiesNothing) {
  ShownPicture shown = Numbered(20, 10);
  const std::vector<std::uint8_t> before = Bytes(shown.bitmap);
  ApplyCrop(shown, {-2147483647 - 1, 0, 2147483647, 5});
  EXPECT_EQ(shown.width, -1);
  EXPECT_EQ(shown.height, 5);
  EXPECT_EQ(Bytes(shown.bitmap), before);
}

}  // namespace
}  // namespace pivex::engine
