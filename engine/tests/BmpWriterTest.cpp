/*
 * Checks the bytes that EncodeBmp writes for a crop of a picture, in both the Windows and the OS/2
 * header form. The helpers build a format and fill a picture with repeatable noise; the tests then
 * encode a top-left part of it and either read header fields at fixed offsets or load the file
 * again and compare pixels. Most expected sizes are written out as numbers in the case tables, so
 * a change to the layout means changing those by hand.
 */
#include "engine/formats/bmp/BmpWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/picture/PixelRead.h"
#include "tests/support/BmpBytes.h"

namespace pivex::engine {
namespace {

using testsupport::Get16;
using testsupport::Get32;
using testsupport::PictureFromBmp;

// The first field equals i, so up to 256 entries all differ and a shifted or swapped entry shows.
// Beyond that the bytes wrap and the colours repeat: entry 256 is the same as entry 0.
std::vector<TableColour> DistinctColours(std::size_t count) {
  std::vector<TableColour> table;
  for (std::size_t i = 0; i < count; ++i)
    table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                     static_cast<std::uint8_t>(i * 7 + 1)});
  return table;
}

// The table is filled for whatever depth is asked, so a 24-bit format can carry one too. The masks
// keep their defaults; BitFields sets them.
PictureFormat Format(std::uint16_t bitCount, Compression compression = Compression::Rgb,
                     std::size_t colours = 0, HeaderKind kind = HeaderKind::Windows) {
  PictureFormat f;
  f.headerKind = kind;
  f.bitCount = bitCount;
  f.compression = compression;
  f.colourTable = DistinctColours(colours);
  return f;
}

PictureFormat BitFields(std::uint16_t bitCount, std::uint32_t red, std::uint32_t green,
                        std::uint32_t blue) {
  PictureFormat f = Format(bitCount, Compression::BitFields);
  f.redMask = red;
  f.greenMask = green;
  f.blueMask = blue;
  return f;
}

// Every byte of the picture, row padding included, set to noise, so that a
// writer that copies too much or too little shows.
Picture NoisyPicture(const PictureFormat& format, std::int32_t width, std::int32_t height) {
  Picture picture(format, width, height);
  // The seed depends only on size and depth, so a failing case fails the same way on each run. For
  // 35 x 7 at 24 bits it is 4585 + 7 + 24 = 4616.
  std::mt19937 noise(static_cast<std::uint32_t>(width * 131 + height + format.bitCount));
  for (std::size_t i = 0; i < picture.byteSize(); ++i)
    picture.data()[i] = static_cast<std::uint8_t>(noise());
  return picture;
}

// The sizes are tied together: imageSize is rowLength times height, and fileSize is offBits plus
// imageSize.
struct HeaderCase {
  const char* name;
  PictureFormat format;
  std::int32_t width, height;
  std::uint32_t offBits, rowLength, imageSize, fileSize, clrUsed, compression;
};

TEST(BmpWriter, InfoHeaderFields) {
  // Rows are rounded up to four bytes: 101 pixels of 24 bits take 303 bytes, stored as 304, and
  // 200 rows make 60800. The offset is 54 plus four bytes per table entry, so 16 colours give 118.
  // At 8 bits a missing table still counts as 256 entries, and one of 300 is cut to 256, both
  // giving 54 + 1024 = 1078.
  const HeaderCase cases[] = {
      {"24 bits", Format(24), 100, 200, 54, 300, 60000, 60054, 0, 0},
      {"24 bits, padded rows", Format(24), 101, 200, 54, 304, 60800, 60854, 0, 0},
      {"8 bits, 256 colours", Format(8, Compression::Rgb, 256), 100, 50, 1078, 100, 5000, 6078, 256,
       0},
      {"8 bits, 16 colours", Format(8, Compression::Rgb, 16), 10, 3, 118, 12, 36, 154, 16, 0},
      {"8 bits, no table", Format(8), 4, 1, 1078, 4, 4, 1082, 256, 0},
      {"8 bits, table longer than 256", Format(8, Compression::Rgb, 300), 4, 1, 1078, 4, 4, 1082,
       256, 0},
      {"16 bits, 565 bit fields", BitFields(16, 0xF800, 0x07E0, 0x001F), 10, 4, 66, 20, 80, 146, 0,
       3},
      {"16 bits", Format(16), 10, 4, 54, 20, 80, 134, 0, 0},
      {"32 bits", Format(32), 7, 3, 54, 28, 84, 138, 0, 0},
      {"32 bits, bit fields", BitFields(32, 0xFF0000, 0xFF00, 0xFF), 7, 3, 66, 28, 84, 150, 0, 3},
      {"24 bits with a table", Format(24, Compression::Rgb, 3), 1, 1, 66, 4, 4, 70, 3, 0},
      {"1 bit", Format(1, Compression::Rgb, 2), 33, 5, 62, 8, 40, 102, 2, 0},
      {"4 bits", Format(4, Compression::Rgb, 16), 9, 2, 118, 8, 16, 134, 16, 0},
      {"bit fields on 24 bits are no bit fields", Format(24, Compression::BitFields), 2, 2, 54, 8,
       16, 70, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    PictureFormat format = c.format;
    format.xPelsPerMeter = 2835;
    // A negative value shows that the sign survives the trip through the unsigned field.
    format.yPelsPerMeter = -7;
    // The picture is larger than the crop, so a header or row length taken from the picture
    // instead of the arguments gives wrong numbers.
    const Picture picture = NoisyPicture(format, c.width + 3, c.height + 2);
    std::vector<std::uint8_t> out;
    EncodeBmp(picture, c.width, c.height, out);

    // This must stop the test on a mismatch, because the checks below index into the bytes at
    // fixed places.
    ASSERT_EQ(out.size(), c.fileSize);
    EXPECT_EQ(out[0], 'B');
    EXPECT_EQ(out[1], 'M');
    EXPECT_EQ(Get32(out, 2), c.fileSize);
    EXPECT_EQ(Get32(out, 6), 0u);
    EXPECT_EQ(Get32(out, 10), c.offBits);
    EXPECT_EQ(Get32(out, 14), 40u);
    EXPECT_EQ(Get32(out, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(Get32(out, 22), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(Get16(out, 26), 1u);
    EXPECT_EQ(Get16(out, 28), c.format.bitCount);
    EXPECT_EQ(Get32(out, 30), c.compression);
    EXPECT_EQ(Get32(out, 34), c.imageSize);
    // This checks the case table against itself, not the output, and catches a mistyped row length
    // or image size.
    EXPECT_EQ(c.imageSize, c.rowLength * static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(Get32(out, 38), 2835u);
    EXPECT_EQ(static_cast<std::int32_t>(Get32(out, 42)), -7);
    EXPECT_EQ(Get32(out, 46), c.clrUsed);
    EXPECT_EQ(Get32(out, 50), 0u);
  }
}

TEST(BmpWriter, InfoHeaderIs40BytesWhateverTheInputHeld) {
  // A picture from a file with a longer header keeps only its masks.
  const Picture picture = NoisyPicture(BitFields(32, 0xFF, 0xFF00, 0xFF0000), 3, 3);
  std::vector<std::uint8_t> out;
  EncodeBmp(picture, 3, 3, out);
  EXPECT_EQ(Get32(out, 14), 40u);
  // 14 bytes of file header, 40 of info header and three masks of four bytes make 66.
  EXPECT_EQ(Get32(out, 10), 66u);
}

TEST(BmpWriter, MasksFollowTheInfoHeader) {
  struct MaskCase {
    const char* name;
    PictureFormat format;
    std::uint32_t red, green, blue;
  };
  // A red mask of 0 replaces all three masks with the defaults for the depth. The third case shows
  // it: green 0x3E0 and blue 0x1F are given, yet 565 masks are expected.
  const MaskCase cases[] = {
      {"16 bits 565", BitFields(16, 0xF800, 0x07E0, 0x001F), 0xF800, 0x07E0, 0x001F},
      {"16 bits 555", BitFields(16, 0x7C00, 0x03E0, 0x001F), 0x7C00, 0x03E0, 0x001F},
      {"16 bits, red mask 0", BitFields(16, 0, 0x3E0, 0x1F), 0xF800, 0x07E0, 0x001F},
      {"32 bits, red mask 0", BitFields(32, 0, 0, 0), 0xFF0000, 0x00FF00, 0x0000FF},
      {"32 bits, own order", BitFields(32, 0xFF, 0xFF00, 0xFF0000), 0xFF, 0xFF00, 0xFF0000},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = NoisyPicture(c.format, 5, 2);
    std::vector<std::uint8_t> out;
    EncodeBmp(picture, 5, 2, out);
    EXPECT_EQ(Get32(out, 30), 3u);
    EXPECT_EQ(Get32(out, 10), 66u);
    EXPECT_EQ(Get32(out, 54), c.red);
    EXPECT_EQ(Get32(out, 58), c.green);
    EXPECT_EQ(Get32(out, 62), c.blue);
  }
}

TEST(BmpWriter, Os2CoreHeader) {
  struct Os2Case {
    const char* name;
    PictureFormat format;
    std::int32_t width, height;
    std::uint32_t offBits, fileSize;
    std::size_t tableEntries;
  };
  // Table entries take three bytes here and the headers 26, so 16 colours give an offset of 26 +
  // 48 = 74. Three 4-bit pixels need two bytes, padded to four, and three rows bring the file to
  // 86.
  const Os2Case cases[] = {
      // A short table is filled out with black entries, a long one cut.
      {"8 bits, 16 colours", Format(8, Compression::Rgb, 16, HeaderKind::Os2), 10, 3, 14 + 12 + 768,
       14 + 12 + 768 + 36, 256},
      {"1 bit, 4 colours", Format(1, Compression::Rgb, 4, HeaderKind::Os2), 40, 2, 32, 48, 2},
      {"4 bits, 16 colours", Format(4, Compression::Rgb, 16, HeaderKind::Os2), 3, 3, 74, 86, 16},
      {"24 bits", Format(24, Compression::Rgb, 0, HeaderKind::Os2), 5, 2, 26, 58, 0},
  };
  for (const Os2Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = NoisyPicture(c.format, c.width + 1, c.height + 1);
    std::vector<std::uint8_t> out;
    EncodeBmp(picture, c.width, c.height, out);
    ASSERT_EQ(out.size(), c.fileSize);
    EXPECT_EQ(Get32(out, 2), c.fileSize);
    EXPECT_EQ(Get32(out, 10), c.offBits);
    EXPECT_EQ(Get32(out, 14), 12u);
    EXPECT_EQ(Get16(out, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(Get16(out, 20), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(Get16(out, 22), 1u);
    EXPECT_EQ(Get16(out, 24), c.format.bitCount);
    for (std::size_t i = 0; i < c.tableEntries; ++i) {
      const TableColour expected =
          i < c.format.colourTable.size() ? c.format.colourTable[i] : TableColour{};
      const std::size_t at = 26 + 3 * i;
      EXPECT_EQ((TableColour{out[at], out[at + 1], out[at + 2]}), expected) << "entry " << i;
    }
  }
}

TEST(BmpWriter, RowsHoldTheTopLeftPixelsBottomRowFirst) {
  struct PixelCase {
    const char* name;
    PictureFormat format;
  };
  // Each format of 8 bits or fewer has a full table, 2, 16 or 256 entries, so the table read back
  // can be compared whole. A short OS/2 table would come back longer than it went in.
  const PixelCase cases[] = {
      {"1 bit", Format(1, Compression::Rgb, 2)},
      {"4 bits", Format(4, Compression::Rgb, 16)},
      {"8 bits", Format(8, Compression::Rgb, 256)},
      {"16 bits", Format(16)},
      {"16 bits, 565", BitFields(16, 0xF800, 0x07E0, 0x001F)},
      {"24 bits", Format(24)},
      {"32 bits", Format(32)},
      {"32 bits, bit fields", BitFields(32, 0xFF, 0xFF00, 0xFF0000)},
      {"OS/2, 1 bit", Format(1, Compression::Rgb, 2, HeaderKind::Os2)},
      {"OS/2, 4 bits", Format(4, Compression::Rgb, 16, HeaderKind::Os2)},
      {"OS/2, 8 bits", Format(8, Compression::Rgb, 256, HeaderKind::Os2)},
      {"OS/2, 24 bits", Format(24, Compression::Rgb, 0, HeaderKind::Os2)},
  };
  // The widths include odd ones that end inside a byte at 1 and 4 bits. Width 35 and height 7 are
  // the picture's own, so the crop also touches its edges.
  const std::int32_t sizes[][2] = {{1, 1}, {9, 5}, {13, 7}, {3, 7}, {35, 2}};
  for (const PixelCase& c : cases) {
    const Picture picture = NoisyPicture(c.format, 35, 7);
    for (const auto& size : sizes) {
      const std::int32_t width = size[0], height = size[1];
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + " x " +
                   std::to_string(height));
      std::vector<std::uint8_t> out;
      EncodeBmp(picture, width, height, out);
      // A vector used before gives the same bytes: nothing of its old
      // contents shows through.
      std::vector<std::uint8_t> reused(out.size() + 64, 0xAB);
      EncodeBmp(picture, width, height, reused);
      EXPECT_EQ(reused, out);
      const Picture back = PictureFromBmp(out);
      ASSERT_EQ(back.width(), width);
      ASSERT_EQ(back.height(), height);
      EXPECT_EQ(back.format().headerKind, c.format.headerKind);
      if (c.format.bitCount <= 8) {
        EXPECT_EQ(back.format().colourTable, c.format.colourTable);
      }
      for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
          ASSERT_EQ(ReadPixel(back, x, y), ReadPixel(picture, x, y)) << x << ", " << y;

      // What follows the last pixel of a row, bits and bytes, is zero.
      const std::size_t bits = static_cast<std::size_t>(width) * c.format.bitCount;
      for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = back.row(y);
        // Pixels fill a byte from the high bit down, so the unused bits are the low ones. At 1 bit
        // and width 13, five bits of byte 1 are used and the mask is 0xFF >> 5 = 0x07.
        if (bits % 8 != 0) {
          EXPECT_EQ(row[bits / 8] & (0xFF >> (bits % 8)), 0) << "row " << y;
        }
        // Starts at the first byte that holds no pixel bits: 13 pixels of 24 bits fill 39 bytes,
        // so the check begins at byte 39.
        for (std::size_t i = (bits + 7) / 8; i < back.stride(); ++i)
          EXPECT_EQ(row[i], 0) << "row " << y << ", byte " << i;
      }
    }
  }
}

TEST(BmpWriter, EmptyCropGivesNoBytes) {
  const Picture picture = NoisyPicture(Format(24), 4, 4);
  // The vector starts with ten bytes so that the test proves they are removed, and is refilled
  // before the second call because the first has emptied it. Each call has just one side of zero,
  // so both are tested separately.
  std::vector<std::uint8_t> out(10, 1);
  EncodeBmp(picture, 0, 4, out);
  EXPECT_TRUE(out.empty());
  out.assign(10, 1);
  EncodeBmp(picture, 4, 0, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace pivex::engine
