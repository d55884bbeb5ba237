/*
 * Checks DecodeBmp on files whose every field is chosen: a BmpTestFile is turned into bytes,
 * decoded in memory, and the picture's size, format and colours are compared with values written
 * out by hand. Expected colours are listed top row first as 0x00BBGGRR, while the data of a file
 * of positive height starts with its bottom row, so the two run in opposite orders. The tests
 * share the colour constants and the small builders for palettes and run-length files, but no
 * state. Refused files must give one exact message and leave the picture empty. The damaged files
 * have no expected pixels and are held to limits on memory instead.
 */
#include "engine/formats/bmp/BmpReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/tests/BmpTestFile.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

using testing::AllColours;
using testing::BmpTestFile;
using testing::Colours;

constexpr std::int32_t kBlack = 0x000000;
constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kRed = 0x0000FF;  // 0x00BBGGRR
constexpr std::int32_t kGreen = 0x00FF00;
constexpr std::int32_t kBlue = 0xFF0000;

// A table colour lists blue, green, red, the order of the file's bytes. The grey has three
// different values, so that two swapped channels would show.
constexpr TableColour kTableRed{0, 0, 255};
constexpr TableColour kTableGreen{0, 255, 0};
constexpr TableColour kTableBlue{255, 0, 0};
constexpr TableColour kTableGrey{0x40, 0x50, 0x60};
constexpr std::int32_t kGrey = 0x405060;

// Entry i is blue i, green 255 - i, red i * 7 cut to a byte. No two entries are equal, since blue
// alone tells them apart for up to 256 entries, so an index read wrongly gives another colour.
std::vector<TableColour> FullTable(int entries) {
  std::vector<TableColour> table;
  for (int i = 0; i < entries; ++i)
    table.push_back(TableColour{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>(i * 7)});
  return table;
}

// The colour a pixel of index i reads with FullTable; the two formulas must change together. Index
// 200: red 1400 & 0xFF = 120, green 55, blue 200, so 0xC83778. Holds for i from 0 to 255 only:
// past that, 255 - i is negative.
std::int32_t FullTableColour(int i) {
  return ((i * 7) & 0xFF) | ((255 - i) << 8) | (i << 16);
}

// The format a picture should keep of its file, in the plain cases.
PictureFormat FormatOf(const BmpTestFile& file) {
  // Masks are copied as the file has them, a red mask of 0 included: the format keeps the file's
  // masks even where the pixels are read with the usual ones. Without bit fields they stay at the
  // defaults of PictureFormat. The table is copied entry for entry, so this serves only files that
  // hold as many entries as the picture keeps.
  PictureFormat format;
  format.headerKind = file.headerSize == 12 ? HeaderKind::Os2 : HeaderKind::Windows;
  format.bitCount = file.bitCount;
  if (file.compression == 3) {
    format.compression = Compression::BitFields;
    format.redMask = file.masks[0];
    format.greenMask = file.masks[1];
    format.blueMask = file.masks[2];
  }
  format.colourTable = file.table;
  format.xPelsPerMeter = file.xPelsPerMeter;
  format.yPelsPerMeter = file.yPelsPerMeter;
  return format;
}

// Decodes into a picture that already has a size, so the checks after the catch prove that a
// failed load empties it rather than leaving the old pixels or half of the new ones. The message
// is compared whole; an exception that is no Failure is not caught here and fails the test.
void ExpectFailure(const std::vector<std::uint8_t>& bytes, const std::string& message,
                   const std::string& what) {
  Picture picture(PictureFormat{}, 3, 2);
  try {
    DecodeBmp(bytes, picture);
    ADD_FAILURE() << what << ": loaded";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), message) << what;
  }
  EXPECT_TRUE(picture.empty()) << what;
  EXPECT_EQ(picture.width(), 0) << what;
  EXPECT_EQ(picture.byteSize(), 0u) << what;
}

// The expected colours are given by hand, not worked out from the file, so that a mistake in the
// reader cannot be repeated in the expectation.
struct FormatCase {
  const char* name;
  BmpTestFile file;
  Colours colours;
};

TEST(BmpReader, ReadsEveryDepthAndHeader) {
  const std::vector<TableColour> rgb = {kTableRed, kTableGreen, kTableBlue};
  // Fields left out keep the defaults of BmpTestFile, which is why the 24-bit cases name no depth.
  // A channel of fewer than 8 bits is scaled to 0..255 and rounded to the nearest: 16 of 31 is
  // 131.6, read as 132 (0x84), and 32 of 63 is 129.5, read as 130 (0x82). In the 1-bit case the
  // leftmost pixel is the high bit: 0xAA 0x80 starts 1, 0, 1, 0, and being the first row of the
  // file it is the bottom one.
  const FormatCase cases[] = {
      {"1 bit, rows past a byte, bottom-up",
       {.width = 10,
        .height = 2,
        .bitCount = 1,
        .table = {kTableGrey, kTableBlue},
        .data = {0xAA, 0x80, 0, 0, /**/ 0x00, 0x40, 0, 0}},
       {{kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kBlue},
        {kBlue, kGrey, kBlue, kGrey, kBlue, kGrey, kBlue, kGrey, kBlue, kGrey}}},
      {"4 bits, 3 colours used",
       {.width = 3,
        .height = 1,
        .bitCount = 4,
        .coloursUsed = 3,
        .table = rgb,
        .data = {0x01, 0x20, 0, 0}},
       {{kRed, kGreen, kBlue}}},
      {"8 bits, full table",
       {.width = 2,
        .height = 2,
        .bitCount = 8,
        .table = FullTable(256),
        .data = {17, 200, 0, 0, /**/ 0, 255, 0, 0}},
       {{FullTableColour(0), FullTableColour(255)}, {FullTableColour(17), FullTableColour(200)}}},
      {"8 bits, top-down",
       {.width = 2,
        .height = -2,
        .bitCount = 8,
        .table = FullTable(256),
        .data = {17, 200, 0, 0, /**/ 0, 255, 0, 0}},
       {{FullTableColour(17), FullTableColour(200)}, {FullTableColour(0), FullTableColour(255)}}},
      {"16 bits 5-5-5",
       {.width = 3,
        .height = 1,
        .bitCount = 16,
        .data = {0x00, 0x7C, 0xE0, 0x03, 0x10, 0x00, 0, 0}},
       {{kRed, kGreen, 0x840000}}},  // blue 16 of 31 reads 132
      {"16 bits 5-6-5 bit fields after a 40-byte header",
       {.width = 3,
        .height = 1,
        .bitCount = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .data = {0x00, 0xF8, 0xE0, 0x07, 0x00, 0x04, 0, 0}},
       {{kRed, kGreen, 0x008200}}},  // green 32 of 63 reads 130
      {"16 bits 5-5-5 bit fields in a 52-byte header",
       {.headerSize = 52,
        .width = 2,
        .height = 1,
        .bitCount = 16,
        .compression = 3,
        .masks = {0x7C00, 0x03E0, 0x001F},
        .data = {0xFF, 0x7F, 0x1F, 0x00}},
       {{kWhite, kBlue}}},
      // A red mask of 0: the usual masks of the bit count, whatever the
      // green and blue masks say.
      {"16 bits, bit fields with a red mask of 0",
       {.width = 3,
        .height = 1,
        .bitCount = 16,
        .compression = 3,
        .masks = {0, 0x03E0, 0x001F},
        .data = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}},
       {{kRed, kGreen, kBlue}}},
      {"32 bits, bit fields with a red mask of 0",
       {.width = 1,
        .height = 1,
        .bitCount = 32,
        .compression = 3,
        .masks = {0, 0xFF00, 0xFF},
        .data = {0x01, 0x02, 0x03, 0x04}},
       {{0x010203}}},
      {"24 bits, rows padded, with densities",
       {.width = 2,
        .height = 2,
        .xPelsPerMeter = 2835,
        .yPelsPerMeter = -7,
        .data = {255, 0, 0, 0, 255, 0, 0, 0, /**/ 0, 0, 255, 1, 2, 3, 0, 0}},
       {{kRed, 0x010203}, {kBlue, kGreen}}},
      {"24 bits with an optional table",
       {.width = 1,
        .height = 1,
        .coloursUsed = 2,
        .table = {kTableRed, kTableGreen},
        .data = {0x30, 0x20, 0x10, 0}},
       {{0x302010}}},
      {"32 bits without bit fields ignore the fourth byte",
       {.width = 2, .height = 1, .bitCount = 32, .data = {1, 2, 3, 0xAB, 255, 255, 255, 0}},
       {{0x010203, kWhite}}},
      {"32 bits with bit fields in a 56-byte header",
       {.headerSize = 56,
        .width = 1,
        .height = 1,
        .bitCount = 32,
        .compression = 3,
        .masks = {0xFF000000, 0x00FF0000, 0x0000FF00},
        .data = {0x99, 0x33, 0x22, 0x11}},
       {{0x332211}}},
      {"32 bits with bit fields in a 108-byte header",
       {.headerSize = 108,
        .width = 1,
        .height = -1,
        .bitCount = 32,
        .compression = 3,
        .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
        .data = {0xFF, 0xFF, 0xFF, 0x3F}},
       {{kWhite}}},
      {"8 bits in a 124-byte header",
       {.headerSize = 124,
        .width = 1,
        .height = 1,
        .bitCount = 8,
        .coloursUsed = 3,
        .table = rgb,
        .data = {2, 0, 0, 0}},
       {{kBlue}}},
      {"24 bits in a 64-byte header",
       {.headerSize = 64, .width = 1, .height = 1, .data = {0, 255, 0, 0}},
       {{kGreen}}},
      {"core header, 8 bits",
       {.headerSize = 12,
        .width = 3,
        .height = 1,
        .bitCount = 8,
        .table = FullTable(256),
        .data = {5, 6, 7, 0}},
       {{FullTableColour(5), FullTableColour(6), FullTableColour(7)}}},
      {"core header, 1 bit",
       {.headerSize = 12,
        .width = 2,
        .height = 2,
        .bitCount = 1,
        .table = {kTableRed, kTableBlue},
        .data = {0x40, 0, 0, 0, /**/ 0x80, 0, 0, 0}},
       {{kBlue, kRed}, {kRed, kBlue}}},
      {"core header, 24 bits",
       {.headerSize = 12, .width = 1, .height = 2, .data = {0, 0, 255, 0, /**/ 0, 255, 0, 0}},
       {{kGreen}, {kRed}}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = DecodeBmp(c.file.Bytes());
    EXPECT_EQ(picture.width(), c.file.width);
    // A negative height only says that the rows are stored from the top; the picture's own height
    // is positive.
    EXPECT_EQ(picture.height(), c.file.height < 0 ? -c.file.height : c.file.height);
    // Rows are padded to a multiple of four bytes: 10 pixels of 1 bit need 2 bytes and take 4.
    EXPECT_EQ(picture.stride(), Picture::RowLength(c.file.width, c.file.bitCount));
    EXPECT_EQ(picture.format(), FormatOf(c.file));
    EXPECT_EQ(AllColours(picture), c.colours);
  }
}

// A file of no bytes is no failure, unlike a file of one byte, which gives the stream error. The
// picture passed in has a size, so the load has to clear it.
TEST(BmpReader, EmptyFileIsAnEmptyPicture) {
  Picture picture(PictureFormat{}, 4, 4);
  DecodeBmp(std::vector<std::uint8_t>{}, picture);
  EXPECT_TRUE(picture.empty());
  EXPECT_EQ(picture.width(), 0);
  EXPECT_EQ(picture.height(), 0);
}

TEST(BmpReader, RowPaddingIsZeroedAndOldBytesDoNotSurvive) {
  // A reused picture of the same byte size keeps its memory; every byte must
  // still come from the new file.
  Picture picture;
  // Two rows of one pixel, 3 colour bytes and a pad byte each: 8 bytes in memory, the same for
  // both loads. The pad bytes 0x77 and 0xEE are not zero, so one that was copied or left over
  // would be seen.
  BmpTestFile file{.width = 1, .height = 2, .data = {1, 2, 3, 0x77, 4, 5, 6, 0x77}};
  DecodeBmp(file.Bytes(), picture);
  file.data = {9, 9, 9, 0xEE, 8, 8, 8, 0xEE};
  DecodeBmp(file.Bytes(), picture);
  // The raw memory is compared because AllColours gives pixels only and would not show the
  // padding.
  const std::vector<std::uint8_t> bytes(picture.data(), picture.data() + picture.byteSize());
  // The top row comes first in memory, so the 8s, last in the file, lead.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{8, 8, 8, 0, 9, 9, 9, 0}));
}

TEST(BmpReader, PixelDataOffsetAndColourTableSize) {
  {
    SCOPED_TRACE("a gap before the pixel data");
    // The headers take 14 + 40 bytes and the table 2 * 4, so the table ends at 62 and the pixels
    // start at 72. The index is 1 and must be read at 72, past the gap.
    const BmpTestFile file{.width = 1,
                           .height = 1,
                           .bitCount = 8,
                           .coloursUsed = 2,
                           .table = {kTableRed, kTableGreen},
                           .offBits = 54 + 8 + 10,
                           .data = {1, 0, 0, 0}};
    EXPECT_EQ(AllColours(DecodeBmp(file.Bytes())), (Colours{{kGreen}}));
  }
  // The file is 66 bytes long, with its pixels at 62. Offsets 0 and 20 fall inside the headers and
  // 1000 past the end of the file; each is set aside, and the pixels are read where the table
  // ends.
  for (std::uint32_t offset : {0u, 20u, 1000u}) {
    SCOPED_TRACE("offset " + std::to_string(offset) + ": the data follows the table");
    const BmpTestFile file{.width = 1,
                           .height = 1,
                           .bitCount = 8,
                           .coloursUsed = 2,
                           .table = {kTableRed, kTableGreen},
                           .data = {1, 0, 0, 0}};
    std::vector<std::uint8_t> bytes = file.Bytes();
    // The offset is a little-endian field at byte 10. Its two low bytes are enough here: 1000 is
    // 0x03E8, stored as 0xE8, 0x03.
    bytes[10] = static_cast<std::uint8_t>(offset);
    bytes[11] = static_cast<std::uint8_t>(offset >> 8);
    EXPECT_EQ(AllColours(DecodeBmp(bytes)), (Colours{{kGreen}}));
  }
  {
    SCOPED_TRACE("a table cut short by the offset is filled up with black");
    // With no count of colours given, 8 bits call for 256 entries, but the pixels start after two.
    // The rest must not be taken from the pixel data: entries 2 to 255 are black, and so is the
    // pixel of index 200.
    const BmpTestFile file{.width = 3,
                           .height = 1,
                           .bitCount = 8,
                           .table = {kTableRed, kTableGreen},
                           .data = {1, 0, 200, 0}};
    const Picture picture = DecodeBmp(file.Bytes());
    ASSERT_EQ(picture.format().colourTable.size(), 256u);
    EXPECT_EQ(picture.format().colourTable[1], kTableGreen);
    EXPECT_EQ(picture.format().colourTable[255], TableColour{});
    EXPECT_EQ(AllColours(picture), (Colours{{kGreen, kRed, kBlack}}));
  }
  {
    SCOPED_TRACE("a core header's table cut short by the offset");
    // The same rule for 4 bits, 16 entries, where a core header's entries have three bytes and not
    // four. 0x2F is index 2, the last entry present, then index 15, one of those filled in.
    const BmpTestFile file{.headerSize = 12,
                           .width = 2,
                           .height = 1,
                           .bitCount = 4,
                           .table = {kTableRed, kTableGreen, kTableBlue},
                           .data = {0x2F, 0, 0, 0}};
    const Picture picture = DecodeBmp(file.Bytes());
    EXPECT_EQ(picture.format().colourTable.size(), 16u);
    EXPECT_EQ(AllColours(picture), (Colours{{kBlue, kBlack}}));
  }
  {
    SCOPED_TRACE("a palette keeps no more entries than its pixels address");
    // One bit addresses two entries, so three of the five are dropped from the format. They still
    // take their room in the file: the pixel, 0x80 or index 1, lies after all five.
    const BmpTestFile file{.width = 1,
                           .height = 1,
                           .bitCount = 1,
                           .coloursUsed = 5,
                           .table = {kTableRed, kTableGreen, kTableBlue, kTableRed, kTableRed},
                           .data = {0x80, 0, 0, 0}};
    const Picture picture = DecodeBmp(file.Bytes());
    EXPECT_EQ(picture.format().colourTable, (std::vector<TableColour>{kTableRed, kTableGreen}));
    EXPECT_EQ(AllColours(picture), (Colours{{kGreen}}));
  }
  {
    SCOPED_TRACE("an index past a short table reads black");
    // A table that is short because the file says so stays short, with no black entries added, so
    // the lookup itself has to give black for index 1.
    const BmpTestFile file{.width = 2,
                           .height = 1,
                           .bitCount = 8,
                           .coloursUsed = 1,
                           .table = {kTableBlue},
                           .data = {0, 1, 0, 0}};
    EXPECT_EQ(AllColours(DecodeBmp(file.Bytes())), (Colours{{kBlue, kBlack}}));
  }
}

// A whole 8-bit run-length file around the given data, which is stored as it stands: the caller
// writes the pad bytes and the end marker, or leaves them out to test that. Indexes 0 to 3 are
// grey, red, green and blue.
std::vector<std::uint8_t> Rle8(std::int32_t width, std::int32_t height,
                               std::vector<std::uint8_t> data) {
  return BmpTestFile{.width = width,
                     .height = height,
                     .bitCount = 8,
                     .compression = 1,
                     .coloursUsed = 4,
                     .table = {kTableGrey, kTableRed, kTableGreen, kTableBlue},
                     .data = std::move(data)}
      .Bytes();
}

// As Rle8, but one byte holds two indexes, the high four bits first: 0x12 is red, then green.
std::vector<std::uint8_t> Rle4(std::int32_t width, std::int32_t height,
                               std::vector<std::uint8_t> data) {
  return BmpTestFile{.width = width,
                     .height = height,
                     .bitCount = 4,
                     .compression = 2,
                     .coloursUsed = 4,
                     .table = {kTableGrey, kTableRed, kTableGreen, kTableBlue},
                     .data = std::move(data)}
      .Bytes();
}

constexpr std::int32_t G = kGrey;  // colour index 0
// Indexes 1, 2 and 3 of the tables of Rle8 and Rle4, so the data of a case can be read straight
// against its rows.
constexpr std::int32_t R = kRed;
constexpr std::int32_t Gr = kGreen;
constexpr std::int32_t B = kBlue;

// Pixels that the data skips take index 0, the grey of these tables, not black. In the first case
// the bottom row is a run of three 1s, then 2, 3, 2 as they stand. The end of line moves to column
// 0 of the middle row; the delta goes 2 right and 1 up, leaving that row grey; the run of two 3s
// fills columns 2 and 3 of the top row. A run past the row's end is cut and never carries on into
// the next row.
TEST(BmpReader, RunLengthPicturesAreHeldUncompressed) {
  struct RleCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    Colours colours;
  };
  const RleCase cases[] = {
      {"RLE8 runs, absolute run, end of line, delta, end of picture",
       Rle8(6, 3,
            {3, 1, 0, 3, 2, 3, 2, 0,  // run of 3, absolute run of 3 and its pad byte
             0, 0,                    // end of line
             0, 2, 2, 1,              // delta: 2 right, 1 up, skipping a row
             2, 3, 0, 1}),            // run of 2, end of picture
       {{G, G, B, B, G, G}, {G, G, G, G, G, G}, {R, R, R, Gr, B, Gr}}},
      {"RLE8 runs past the row end are cut there",
       Rle8(4, 3, {6, 1, 0, 0,                    // run of 6 in a row of 4
                   0, 5, 2, 3, 2, 3, 2, 0, 0, 0,  // absolute run of 5 in a row of 4
                   2, 3, 0, 2, 9, 0, 2, 3,        // a delta to the right of the row
                   0, 0}),                        // the last end of line ends the picture
       {{B, B, G, G}, {Gr, B, Gr, B}, {R, R, R, R}}},
      {"RLE8 delta past the last row ends the picture",
       Rle8(2, 2, {1, 1, 0, 2, 0, 9, 5, 5}),
       {{G, G}, {R, G}}},
      {"RLE4 runs alternate two indexes; absolute runs are padded",
       Rle4(5, 3,
            {5, 0x12, 0, 0,                      // 1 2 1 2 1
             0, 3, 0x32, 0x10, 0, 0,             // 3 2 1 in 2 bytes, no pad needed
             0, 5, 0x12, 0x31, 0x20, 0, 0, 1}),  // 5 pixels in 3 bytes and a pad byte
       {{R, Gr, B, R, Gr}, {B, Gr, R, G, G}, {R, Gr, R, Gr, R}}},
      {"RLE4 with a delta and runs past the row end",
       Rle4(3, 2, {0, 2, 1, 1, 7, 0x33, 0, 1}),
       {{G, B, B}, {G, G, G}}},
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = DecodeBmp(c.bytes);
    EXPECT_EQ(picture.format().compression, Compression::Rgb);
    // The count the file gives is kept, although 8 bits could address 256 entries and 4 bits 16.
    EXPECT_EQ(picture.format().colourTable.size(), 4u);
    EXPECT_EQ(AllColours(picture), c.colours);
  }
}

TEST(BmpReader, FailuresLeaveThePictureEmpty) {
  const std::string invalid = messages::kInvalidBitmap;
  const std::string stream = messages::kStreamReadError;
  const std::string resources = messages::kSystemResources;
  // 70 bytes in all: 54 of headers, then two rows of 6 colour bytes and 2 pad bytes. The lengths
  // cut below are measured against this.
  const BmpTestFile good{.width = 2, .height = 2, .data = std::vector<std::uint8_t>(16, 7)};
  const std::vector<std::uint8_t> goodBytes = good.Bytes();
  // Takes the file by value, so each case changes its own copy and the good file stays as it is
  // for the next. The bytes are built after the change, and so agree with the changed fields.
  const auto with = [](BmpTestFile file, auto change) {
    change(file);
    return file.Bytes();
  };
  const auto prefix = [](std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
  };
  const auto cut = [&](std::size_t length) { return prefix(goodBytes, length); };
  std::vector<std::uint8_t> notBm = goodBytes;
  notBm[1] = 'A';

  struct FailureCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // Which message comes shows the order of the checks. A file too short for its 14-byte header is
  // a stream error even when it does not start with BM. A colour table cut by the end of the file
  // fails, while one cut by the pixel offset is filled up with black
  // (PixelDataOffsetAndColourTableSize). 10000 x 10000 pixels are within the size limit but
  // missing from the file, so a stream error; 100000 x 100000 are past the limit itself.
  // Run-length data must reach an end marker or the end of its last line, and an odd absolute run
  // must have its pad byte.
  const FailureCase cases[] = {
      {"not BM", notBm, invalid},
      {"not BM and short", {'M', 'Z', 0}, stream},
      {"one byte", {'B'}, stream},
      {"inside the file header", cut(13), stream},
      {"no info header", cut(14), stream},
      {"inside the info header", cut(40), stream},
      {"pixel data one byte short", cut(goodBytes.size() - 1), stream},
      {"masks cut",
       prefix(with(good, [](BmpTestFile& f) { f.bitCount = 16, f.compression = 3; }), 60), stream},
      {"colour table cut by the file end",
       with(good, [](BmpTestFile& f) { f.bitCount = 8, f.table = FullTable(100), f.offBits = 0; }),
       stream},
      {"2 bits", with(good, [](BmpTestFile& f) { f.bitCount = 2; }), invalid},
      {"64 bits", with(good, [](BmpTestFile& f) { f.bitCount = 64; }), invalid},
      {"0 bits", with(good, [](BmpTestFile& f) { f.bitCount = 0; }), invalid},
      {"core header, 16 bits",
       with(good, [](BmpTestFile& f) { f.headerSize = 12, f.bitCount = 16; }), invalid},
      {"embedded JPEG", with(good, [](BmpTestFile& f) { f.compression = 4; }), invalid},
      {"embedded PNG", with(good, [](BmpTestFile& f) { f.compression = 5; }), invalid},
      {"alpha bit fields", with(good, [](BmpTestFile& f) { f.bitCount = 32, f.compression = 6; }),
       invalid},
      {"bit fields at 24 bits", with(good, [](BmpTestFile& f) { f.compression = 3; }), invalid},
      {"RLE8 at 4 bits", with(good, [](BmpTestFile& f) { f.bitCount = 4, f.compression = 1; }),
       invalid},
      {"RLE4 at 8 bits", with(good, [](BmpTestFile& f) { f.bitCount = 8, f.compression = 2; }),
       invalid},
      {"top-down RLE", Rle8(2, -2, {0, 1}), invalid},
      {"header of 16 bytes", with(good, [](BmpTestFile& f) { f.headerSize = 16; }), invalid},
      {"header of 0 bytes", with(good, [](BmpTestFile& f) { f.headerSize = 0; }), invalid},
      {"width 0", with(good, [](BmpTestFile& f) { f.width = 0; }), invalid},
      {"negative width", with(good, [](BmpTestFile& f) { f.width = -2; }), invalid},
      {"height 0", with(good, [](BmpTestFile& f) { f.height = 0; }), invalid},
      {"smallest height", with(good, [](BmpTestFile& f) { f.height = INT32_MIN; }), invalid},
      {"core width 0", with(good, [](BmpTestFile& f) { f.headerSize = 12, f.width = 0; }), invalid},
      {"2 planes", with(good, [](BmpTestFile& f) { f.planes = 2; }), invalid},
      {"beyond the largest picture",
       with(good, [](BmpTestFile& f) { f.width = 100000, f.height = -100000; }), resources},
      {"largest sides",
       with(good, [](BmpTestFile& f) { f.width = INT32_MAX, f.height = INT32_MAX; }), resources},
      // 300 MB of pixels that the file does not hold: refused before any allocation.
      {"large picture in a small file",
       with(good, [](BmpTestFile& f) { f.width = 10000, f.height = 10000; }), stream},
      {"large run-length picture in a small file", Rle8(20000, 20000, {0, 1}), resources},
      {"RLE data without an end", Rle8(2, 2, {2, 1, 0, 0, 1, 1}), stream},
      {"RLE absolute run cut", Rle8(4, 1, {0, 4, 1, 2, 3}), stream},
      {"RLE absolute run without its pad byte", Rle8(4, 1, {0, 3, 1, 2, 3}), stream},
      {"RLE delta cut", Rle8(4, 2, {0, 2, 1}), stream},
      {"RLE data missing", Rle8(4, 2, {}), stream},
      {"RLE4 data without an end", Rle4(4, 1, {4, 0x12}), stream},
  };
  for (const FailureCase& c : cases) ExpectFailure(c.bytes, c.message, c.name);
}

// Damaged copies of the conformance files: each loads a whole picture, in
// memory in proportion to the file, or fails with one of the reader's messages.
TEST(BmpReader, DamagedFilesLoadOrFailCleanly) {
  std::vector<std::vector<std::uint8_t>> originals;
  for (const char* folder : {"g", "q", "b"}) {
    const std::filesystem::path path = std::filesystem::path(PIVEX_TEST_DATA) / "bmpsuite" / folder;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      originals.push_back(testsupport::ReadBytes(entry.path().string()));
  }
  // Too few files would make the rounds below prove little, and with none at all below(0) would
  // divide by zero.
  ASSERT_GT(originals.size(), 50u);
  // The seed is fixed, and the standard fixes the sequence of mt19937, so the same numbers are
  // drawn on every run; which file a number picks follows the order of the list.
  std::mt19937 random(20240611);
  // A number from 0 to n - 1; n must not be 0.
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Kept from round to round, so files are also decoded over whatever picture the last one left.
  Picture picture;
  std::vector<std::uint8_t> row;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes = originals[below(originals.size())];
    // One to six changes, stopped early once a cut leaves 70 bytes or fewer: the header changes
    // write at fixed places up to byte 69 and need them to exist. The shortened file is still
    // decoded.
    for (std::size_t changes = 1 + below(6); changes > 0 && bytes.size() > 70; --changes) {
      switch (below(4)) {
        case 0:  // a header byte
          bytes[below(70)] = static_cast<std::uint8_t>(random());
          break;
        case 1:  // a header field made large or small
          // Starts at byte 2 or later, so this change spares the BM signature, and ends at byte 64
          // at the latest. Each of the four bytes is 0xFF about half the time, else 0, or any
          // value for the lowest: FF FF FF FF reads as -1, 2A 00 00 00 as 42. The start is not
          // aligned, so two fields may be hit at once.
          for (std::size_t at = 2 + below(60), i = 0; i < 4; ++i)
            bytes[at + i] =
                (random() & 1) ? 0xFF : static_cast<std::uint8_t>(i == 0 ? random() : 0);
          break;
        case 2:  // any byte
          bytes[below(bytes.size())] = static_cast<std::uint8_t>(random());
          break;
        default:
          // Only ever shortens the file, down to nothing at the extreme.
          bytes.resize(below(bytes.size()));
      }
    }
    try {
      DecodeBmp(bytes, picture);
    } catch (const Failure& failure) {
      const std::string message = failure.what();
      // Any other message ends the test, and so does an exception that is no Failure,
      // std::bad_alloc for one, since nothing here catches it.
      ASSERT_TRUE(message == messages::kInvalidBitmap || message == messages::kStreamReadError ||
                  message == messages::kSystemResources)
          << message;
      continue;
    }
    // An empty picture without a failure is what a file cut to no bytes gives; it has no rows to
    // check.
    if (picture.empty()) continue;
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(picture.width()) * static_cast<std::uint64_t>(picture.height());
    ASSERT_EQ(picture.byteSize(), picture.stride() * static_cast<std::size_t>(picture.height()));
    // Reads a little-endian field of the damaged bytes. The top byte is widened to unsigned first,
    // so that shifting it by 24 cannot run into the sign of an int.
    const auto u32 = [&bytes](std::size_t at) {
      return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
             (std::uint32_t{bytes[at + 3]} << 24);
    };
    // The header's size is tested first because a 12-byte header ends at byte 26: what stands at
    // byte 30 is then no compression field, and may not exist. Values 1 and 2 are the run-length
    // forms.
    if (u32(14) != 12 && (u32(30) == 1 || u32(30) == 2)) {
      // Run-length data may say little and fill much, so its pixels are bounded by 64 Mi or by
      // 4096 for each byte of the file, whichever is more. The two meet at a file of 16 KiB: a
      // smaller one is held to 64 Mi, a larger one to its own size.
      ASSERT_TRUE(pixels <= (std::uint64_t{64} << 20) || pixels <= 4096 * bytes.size());
    } else {
      // Without run-length data every padded row has to be in the file, so the pixel memory cannot
      // be larger than the file.
      ASSERT_LE(picture.byteSize(), bytes.size());
    }
    // Three bytes for each pixel of a full row. The colours are not compared: the point is that
    // each row can be read whatever masks, table or indexes the damage left.
    row.resize(static_cast<std::size_t>(picture.width()) * 3);
    for (std::int32_t y = 0; y < picture.height(); ++y)
      ReadRowBgr(picture, y, picture.width(), row.data());
  }
}

// The data fills the bottom row with red, then the top one with blue and green, and stops at an
// end of line with no end-of-picture marker. That is enough after the last row; without this end
// of line the data would be cut short, a stream error in FailuresLeaveThePictureEmpty.
TEST(BmpReader, EndOfTheLastLineEndsRunLengthData) {
  EXPECT_EQ(AllColours(DecodeBmp(Rle8(2, 2, {2, 1, 0, 0, 1, 3, 1, 2, 0, 0}))),
            (Colours{{B, Gr}, {R, R}}));
}

}  // namespace
}  // namespace pivex::engine
