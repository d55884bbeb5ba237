/*
 * Checks that stored pixels of 1 to 32 bits turn into the right colour value, with red in the low
 * byte and blue in the third. Fixed cases first pin down ReadPixel: points outside the picture,
 * channel masks and palette indexes. The row readers are then compared with ReadPixel over
 * pseudo-random pictures, once for each vector level, so ReadPixel is their reference and its own
 * cases must hold for that comparison to mean anything. A last test covers the decimal text of a
 * colour.
 */
#include "engine/picture/PixelRead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/picture/SearchVectors.h"
#include "engine/tests/VectorLevels.h"

namespace pivex::engine {
namespace {

// The masks default to zero, which is how a case below builds a bit-field format that has no
// masks.
PictureFormat Format(std::uint16_t bitCount, Compression compression = Compression::Rgb,
                     std::uint32_t red = 0, std::uint32_t green = 0, std::uint32_t blue = 0) {
  PictureFormat format;
  format.bitCount = bitCount;
  format.compression = compression;
  format.redMask = red;
  format.greenMask = green;
  format.blueMask = blue;
  return format;
}

// A one-row picture holding `bytes` at the start of its row.
Picture OneRow(PictureFormat format, std::int32_t width, const std::vector<std::uint8_t>& bytes) {
  Picture picture(std::move(format), width, 1);
  // The bytes must fit in the one row, since memcpy copies them without looking at the row's
  // length.
  std::memcpy(picture.row(0), bytes.data(), bytes.size());
  return picture;
}

TEST(PixelRead, OutsideTheBitmapIsNoColour) {
  const Picture picture(Format(24), 3, 2);
  // At width 3 and height 2, x = 3 and y = 2 are the first coordinates outside; the INT32 limits
  // catch a bounds check that overflows.
  const std::pair<std::int32_t, std::int32_t> outside[] = {
      {-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}, {INT32_MIN, INT32_MAX}};
  for (const auto& [x, y] : outside)
    EXPECT_EQ(ReadPixel(picture, x, y), kNoColour) << x << "," << y;
  // The last pixel inside: a new picture reads 0, black, which must stay distinct from kNoColour.
  EXPECT_EQ(ReadPixel(picture, 2, 1), 0);
  EXPECT_EQ(ReadPixel(Picture(), 0, 0), kNoColour);
}

TEST(PixelRead, ChannelsAreBroughtToEightBits) {
  struct Case {
    const char* name;
    PictureFormat format;
    std::vector<std::uint8_t> pixel;
    std::int32_t colour;
  };
  // Pixel bytes are little-endian and colours read 0xBBGGRR. In the 4-4-4 case {0x8F, 0x0F} is the
  // word 0x0F8F: red F widens to FF, green 8 to 88 and blue F to FF, so 0xFF88FF. In 5-5-5, blue 1
  // of 31 scales to 255 / 31, about 8.
  const Case cases[] = {
      {"5-5-5 full channels", Format(16), {0xFF, 0x7F}, 0xFFFFFF},
      {"5-5-5 red 31 reads 255", Format(16), {0x00, 0x7C}, 0x0000FF},
      {"5-5-5 blue 1 reads 8", Format(16), {0x01, 0x00}, 0x080000},
      {"5-5-5 ignores the top bit", Format(16), {0x00, 0x80}, 0},
      {"5-6-5 green 63 reads 255",
       Format(16, Compression::BitFields, 0xF800, 0x07E0, 0x001F),
       {0xE0, 0x07},
       0x00FF00},
      {"bit fields without masks read as 5-6-5",
       Format(16, Compression::BitFields),
       {0x00, 0xF8},
       0x0000FF},
      {"4-4-4", Format(16, Compression::BitFields, 0x0F00, 0x00F0, 0x000F), {0x8F, 0x0F}, 0xFF88FF},
      {"one-bit channels", Format(16, Compression::BitFields, 4, 2, 1), {0x05, 0x00}, 0xFF00FF},
      {"32 bits ignore the fourth byte", Format(32), {0x10, 0x20, 0x30, 0xFF}, 0x102030},
      {"32 bits, usual masks as bit fields",
       Format(32, Compression::BitFields, 0xFF0000, 0xFF00, 0xFF),
       {0x10, 0x20, 0x30, 0xFF},
       0x102030},
      {"32 bits, masks in the high bytes",
       Format(32, Compression::BitFields, 0xFF000000, 0xFF0000, 0xFF00),
       {0xFF, 0x10, 0x20, 0x30},
       0x102030},
      {"32 bits, 10-bit channels",
       Format(32, Compression::BitFields, 0x3FF00000, 0xFFC00, 0x3FF),
       {0xFF, 0x03, 0x00, 0x00},
       0xFF0000},
      {"32 bits, a full 32-bit mask",
       Format(32, Compression::BitFields, 0xFFFFFFFF, 0, 0),
       {0xFF, 0xFF, 0xFF, 0xFF},
       0x0000FF},
  };
  for (const Case& c : cases) {
    const Picture picture = OneRow(c.format, 1, c.pixel);
    EXPECT_EQ(ReadPixel(picture, 0, 0), c.colour) << c.name;
  }
}

TEST(PixelRead, PaletteIndexesPastTheTableReadBlack) {
  PictureFormat format = Format(4);
  // Entries are blue, green, red: {4, 5, 6} reads as 0x040506.
  format.colourTable = {{1, 2, 3}, {4, 5, 6}};
  // The high half of a byte is the left pixel, so 0x10, 0x20 hold the indexes 1, 0, 2, and index 2
  // is past the two entries.
  const Picture picture = OneRow(format, 3, {0x10, 0x20});
  EXPECT_EQ(ReadPixel(picture, 0, 0), 0x040506);
  EXPECT_EQ(ReadPixel(picture, 1, 0), 0x010203);
  EXPECT_EQ(ReadPixel(picture, 2, 0), 0);
}

// The row reader at each level of vector code the processor has.
class RowReadPaths : public testing::AtEachVectorLevel {};

// Repeats the TEST_P below for each level; LevelName supplies the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Vectors, RowReadPaths, testing::EveryVectorLevel(), testing::LevelName);

// Every bit count and mask kind: the row read gives the colours of the pixel
// read, for a partial width too.
TEST_P(RowReadPaths, RowReadMatchesPixelRead) {
  std::vector<TableColour> table;
  for (int i = 0; i < 200; ++i)
    table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(3 * i),
                     static_cast<std::uint8_t>(255 - i)});
  // The odd masks give channels of 2, 3 and 1 bits, a red byte apart from the other two, and
  // channels of 10 bits, so that readers made for the usual layouts cannot pass by chance.
  std::vector<PictureFormat> formats = {
      Format(1),
      Format(4),
      Format(8),
      Format(16),
      Format(16, Compression::BitFields),
      Format(16, Compression::BitFields, 0xF800, 0x07E0, 0x001F),
      Format(16, Compression::BitFields, 0x30, 0xE, 0x1),
      Format(24),
      Format(32),
      Format(32, Compression::BitFields, 0xFF0000, 0xFF00, 0xFF),
      Format(32, Compression::BitFields, 0xFF000000, 0xFF00, 0xFF),
      Format(32, Compression::BitFields, 0x3FF00000, 0xFFC00, 0x3FF),
  };
  for (PictureFormat& format : formats) {
    if (format.bitCount <= 8) format.colourTable = table;  // 8 bits: indexes past it too
    // 37 is no multiple of 4, 8 or 16, so a reader working in blocks of those sizes has pixels
    // left over at the end.
    const std::int32_t width = 37;
    Picture picture(format, width, 3);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < picture.byteSize(); ++i) {
      // A fixed seed makes a failure repeatable. Unsigned arithmetic wraps, and the byte comes
      // from bits 16 to 23 because the low bits of such a generator repeat quickly.
      seed = seed * 1103515245 + 12345;
      picture.data()[i] = static_cast<std::uint8_t>(seed >> 16);
    }
    // Whole rows, their start, and parts from odd and even columns (the 1-
    // and 4-bit pixels of a part start inside a byte).
    const std::pair<std::int32_t, std::int32_t> parts[] = {{0, width}, {0, 5}, {3, 11}, {8, 29}};
    for (const auto& [left, part] : parts) {
      for (std::int32_t y = 0; y < picture.height(); ++y) {
        // One byte more than the part's pixels need, filled with 0xAB, shows whether the reader
        // writes beyond them.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(part) * 3 + 1, 0xAB);
        ReadRowBgr(picture, y, left, part, row.data());
        EXPECT_EQ(row.back(), 0xAB) << "wrote past the row";
        for (std::int32_t x = 0; x < part; ++x) {
          const std::uint8_t* p = row.data() + 3 * x;
          // The row holds blue, green, red; this puts them in ReadPixel's order, with red lowest.
          const std::int32_t colour = p[2] | (p[1] << 8) | (p[0] << 16);
          ASSERT_EQ(colour, ReadPixel(picture, left + x, y))
              << format.bitCount << " bits, x " << left + x << ", y " << y;
        }
        // The same as 0xFFRRGGBB words.
        std::vector<std::uint32_t> words(static_cast<std::size_t>(part) + 1, 0xABABABAB);
        BgrRowReader(picture).ReadWords(y, left, part, words.data());
        EXPECT_EQ(words.back(), 0xABABABABu) << "wrote past the row";
        for (std::int32_t x = 0; x < part; ++x) {
          const std::uint32_t v = words[static_cast<std::size_t>(x)];
          // Swaps red and blue: the word 0xFF302010 becomes the colour 0x102030.
          const auto colour =
              static_cast<std::int32_t>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
          // The top byte is checked by itself because the conversion above drops it.
          ASSERT_EQ(v >> 24, 0xFFu);
          ASSERT_EQ(colour, ReadPixel(picture, left + x, y))
              << format.bitCount << " bits as words, x " << left + x << ", y " << y;
        }
      }
    }
  }
}

TEST(PixelRead, ColourTextIsSignedDecimal) {
  EXPECT_EQ(ColourText(kNoColour), "-1");
  EXPECT_EQ(ColourText(0), "0");
  EXPECT_EQ(ColourText(0xFFFFFF), "16777215");
  EXPECT_EQ(ColourText(255), "255");
  // INT32_MIN has no positive counterpart in 32 bits, so text made by negating the number first
  // would go wrong here.
  EXPECT_EQ(ColourText(INT32_MIN), "-2147483648");
}

}  // namespace
}  // namespace pivex::engine
