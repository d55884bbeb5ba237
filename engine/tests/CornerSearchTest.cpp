/*
 * Checks the search that finds, for each of the four corners, the pixel of a given colour lying
 * furthest to that corner's side of a shown picture. Hand-written tables fix the expected
 * positions and are run through both the real search and a slow reference search. The random tests
 * then compare the two over many pixel formats, sizes, areas and texts. Colours are passed as
 * decimal text, often made by drawing a raw value and reading it back. Tests on the
 * CornerSearchPaths fixture repeat at each vector level, so a mismatch shows which level it
 * belongs to.
 */
#include "engine/search/CornerSearch.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/picture/PixelRead.h"
#include "engine/picture/SearchVectors.h"
#include "engine/tests/RawPixels.h"
#include "engine/tests/VectorLevels.h"
#include "tests/support/CornerSearchReference.h"

namespace pivex::engine {
namespace {

using testing::BitFieldsFormat;
using testing::PaletteFormat;
using testing::PlainFormat;
using testing::SetRaw;
using testsupport::SearchCornerReference;

// Every path, at each level of vector code the processor has: the scalar
// twins, the 16-byte paths and the AVX2 ones.
class CornerSearchPaths : public testing::AtEachVectorLevel {};

// The TEST_P cases below run once for each level listed here, with the level's name in the test
// name. The plain TEST further down runs once, outside this loop.
INSTANTIATE_TEST_SUITE_P(Vectors, CornerSearchPaths, testing::EveryVectorLevel(),
                         testing::LevelName);

// An outcome with both coordinates present. Cases where a coordinate must stay unset spell out the
// braces with std::nullopt instead.
SearchOutcome At(std::int32_t x, std::int32_t y) {
  return {x, y};
}

// One picture and one text, searched from all four corners. The bitmap and the area have separate
// sizes because the area may be smaller than the bitmap, larger than it, or even negative.
struct EdgeCase {
  const char* what;
  std::int32_t bitmapWidth, bitmapHeight;
  std::int32_t areaWidth, areaHeight;
  std::vector<std::pair<std::int32_t, std::int32_t>> redPixels;  // on black
  // The same text is searched for at all four corners. It is compared as a colour number in
  // decimal, so "255" is the red of the pixels above.
  const char* pText;
  // Expected outcomes in the order of the Corner values, since the loop below indexes them by the
  // corner's number.
  SearchOutcome hg, hd, bg, bd;
};

// The column decides first and the row breaks ties: HG takes the leftmost column and its top row,
// HD the rightmost and its top, BG the leftmost and its bottom, BD the rightmost and its bottom.
// With red at (5, 100) and (10, 0), HG is therefore (5, 100) although the other pixel is higher.
TEST_P(CornerSearchPaths, EdgeCases) {
  // The outcome with neither coordinate, expected when the width is negative. A negative height
  // alone still gives the column, 20 or 0 in the table, and leaves just the row unset.
  const SearchOutcome none;
  // A search without a match ends on the side opposite its corner: in a 200 x 100 area HG gives
  // (200, 100), HD (0, 100), BG (200, 0) and BD (0, 0). Column W and row H belong to the area, so
  // a 10 x 5 area finds a pixel at (10, 5) but not one at (11, 5). Positions outside the bitmap
  // read as -1, which is why "-1" matches along column 30 and row 20 of a 30 x 20 bitmap shown
  // whole.
  const EdgeCase cases[] = {
      {"the column decides before the row",
       20,
       120,
       20,
       120,
       {{5, 100}, {10, 0}},
       "255",
       At(5, 100),
       At(10, 0),
       At(5, 100),
       At(10, 0)},
      {"one column, two rows",
       20,
       50,
       20,
       50,
       {{7, 3}, {7, 40}},
       "255",
       At(7, 3),
       At(7, 3),
       At(7, 40),
       At(7, 40)},
      {"nothing matches",
       200,
       100,
       200,
       100,
       {},
       "255",
       At(200, 100),
       At(0, 100),
       At(200, 0),
       At(0, 0)},
      {"initial text of the field",
       200,
       100,
       200,
       100,
       {{3, 3}},
       "PHG",
       At(200, 100),
       At(0, 100),
       At(200, 0),
       At(0, 0)},
      {"text with a leading zero",
       20,
       10,
       20,
       10,
       {{3, 3}},
       "0255",
       At(20, 10),
       At(0, 10),
       At(20, 0),
       At(0, 0)},
      {"text with a sign",
       20,
       10,
       20,
       10,
       {{3, 3}},
       "+255",
       At(20, 10),
       At(0, 10),
       At(20, 0),
       At(0, 0)},
      {"empty text", 20, 10, 20, 10, {}, "", At(20, 10), At(0, 10), At(20, 0), At(0, 0)},
      {"a value beyond 24 bits",
       20,
       10,
       20,
       10,
       {{3, 3}},
       "16777471",
       At(20, 10),
       At(0, 10),
       At(20, 0),
       At(0, 0)},
      {"area of 0 x 0: only (0, 0)",
       5,
       5,
       0,
       0,
       {{1, 0}, {0, 1}},
       "255",
       At(0, 0),
       At(0, 0),
       At(0, 0),
       At(0, 0)},
      {"negative width", 20, 10, -3, 10, {{3, 3}}, "255", none, none, none, none},
      {"negative height",
       20,
       10,
       20,
       -1,
       {{3, 3}},
       "255",
       {20, std::nullopt},
       {0, std::nullopt},
       {20, std::nullopt},
       {0, std::nullopt}},
      {"-1 on an area of the bitmap's size",
       30,
       20,
       30,
       20,
       {},
       "-1",
       At(0, 20),
       At(30, 0),
       At(0, 20),
       At(30, 20)},
      {"-1 inside a cropped area",
       30,
       20,
       10,
       5,
       {},
       "-1",
       At(10, 5),
       At(0, 5),
       At(10, 0),
       At(0, 0)},
      {"column W and row H of a cropped area",
       30,
       20,
       10,
       5,
       {{10, 5}},
       "255",
       At(10, 5),
       At(10, 5),
       At(10, 5),
       At(10, 5)},
      {"pixels beyond a cropped area",
       30,
       20,
       10,
       5,
       {{11, 5}, {10, 6}},
       "255",
       At(10, 5),
       At(0, 5),
       At(10, 0),
       At(0, 0)},
      {"black everywhere inside", 4, 3, 4, 3, {}, "0", At(0, 0), At(3, 0), At(0, 2), At(3, 2)},
      {"empty bitmap", 0, 0, 0, 0, {}, "-1", At(0, 0), At(0, 0), At(0, 0), At(0, 0)},
  };
  for (const EdgeCase& c : cases) {
    ShownPicture shown;
    shown.Show(Picture(PlainFormat(24), c.bitmapWidth, c.bitmapHeight));
    // Raw 0xFF0000 has its red in the high byte, while the colour number keeps red in the low
    // byte; the pixel therefore reads as 255.
    for (const auto& [x, y] : c.redPixels) SetRaw(shown.bitmap, x, y, 0xFF0000);
    // The area is set after Show, which makes it the size of the bitmap; set earlier, these values
    // would be lost.
    shown.width = c.areaWidth;
    shown.height = c.areaHeight;
    const SearchOutcome expected[] = {c.hg, c.hd, c.bg, c.bd};
    for (Corner corner : kCorners) {
      // Relies on the corners being numbered HG, HD, BG, BD from 0.
      const SearchOutcome want = expected[static_cast<int>(corner)];
      EXPECT_EQ(SearchCorner(shown, corner, c.pText), want) << c.what << ", " << CornerName(corner);
      // The table itself agrees with the position-by-position search.
      EXPECT_EQ(SearchCornerReference(shown, corner, c.pText), want)
          << c.what << ", " << CornerName(corner);
    }
  }
}

// Follows the outcomes into the text fields: a found or defaulted coordinate replaces the field's
// text, an unset one leaves the text that was there. The steps share one picture and one set of
// fields, and the later ones change the area, so their order matters.
TEST(CornerSearch, TestCornerWritesTheFieldsItReaches) {
  ShownPicture shown;
  shown.Show(Picture(PlainFormat(24), 40, 30));
  SetRaw(shown.bitmap, 12, 7, 0x00FF00);  // pure green: 65280
  CornerTexts fields;
  fields.SetP(Corner::HG, "65280");
  fields.SetP(Corner::HD, "65280");
  TestCorner(shown, fields, Corner::HG);
  EXPECT_EQ(fields.X(Corner::HG), "12");
  EXPECT_EQ(fields.Y(Corner::HG), "7");
  EXPECT_EQ(fields.P(Corner::HG), "65280");

  TestCorner(shown, fields, Corner::BG);  // still "PBG": nothing matches
  EXPECT_EQ(fields.X(Corner::BG), "40");
  EXPECT_EQ(fields.Y(Corner::BG), "0");

  // With a negative height there is no row to search, so X gets the value for no match, 0 for HD,
  // and Y keeps its initial text "YHD".
  shown.height = -30;
  TestCorner(shown, fields, Corner::HD);
  EXPECT_EQ(fields.X(Corner::HD), "0");
  EXPECT_EQ(fields.Y(Corner::HD), "YHD");

  // A negative width stops the search before any column, so neither field of BD is written.
  shown.width = -40;
  TestCorner(shown, fields, Corner::BD);
  EXPECT_EQ(fields.X(Corner::BD), "XBD");
  EXPECT_EQ(fields.Y(Corner::BD), "YBD");
}

// Random pictures of every pixel format, compared with the position-by-position search.
struct FormatCase {
  const char* what;
  // The format holds its own colour table when it has one, so a case needs no other data.
  PictureFormat format;
};

// Each entry takes one draw from the caller's generator, so changing a table's size also changes
// every picture drawn after it.
std::vector<TableColour> RandomTable(std::mt19937& random, std::size_t size) {
  // Few distinct colours, so that several indices share one.
  const TableColour choices[] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {10, 20, 30}};
  std::vector<TableColour> table(size);
  for (auto& c : table) c = choices[random() % 4];
  return table;
}

TEST_P(CornerSearchPaths, AgreesWithThePositionByPositionSearch) {
  // The seed is fixed, and std::mt19937 gives the same sequence everywhere, so a failing trial can
  // be run again as it was.
  std::mt19937 random(20240611);
  // The formats vary in how a colour maps back to raw values: one index or several in a palette,
  // unused bits that must be ignored, masks that overlap or leave gaps, and channels wider than 8
  // bits, where different raw values can share a colour.
  const FormatCase formats[] = {
      {"1 bit", PaletteFormat(1, RandomTable(random, 2))},
      {"1 bit, one colour", PaletteFormat(1, {{1, 2, 3}})},
      {"4 bits, short table", PaletteFormat(4, RandomTable(random, 5))},
      {"4 bits, full table", PaletteFormat(4, RandomTable(random, 16))},
      {"8 bits", PaletteFormat(8, RandomTable(random, 256))},
      {"8 bits, short table", PaletteFormat(8, RandomTable(random, 3))},
      {"16 bits 5-5-5", PlainFormat(16)},
      {"16 bits 5-6-5", BitFieldsFormat(16, 0xF800, 0x07E0, 0x001F)},
      {"16 bits 4-4-4", BitFieldsFormat(16, 0x0F00, 0x00F0, 0x000F)},
      {"16 bits, 12-bit red", BitFieldsFormat(16, 0xFFF0, 0x000C, 0x0003)},
      {"16 bits, overlapping masks", BitFieldsFormat(16, 0x00FF, 0x0FF0, 0x0000)},
      // Masks whose bits are not contiguous: the channel's raw value has gaps.
      {"16 bits, scattered masks", BitFieldsFormat(16, 0x8001, 0x5554, 0x2AAA)},
      {"16 bits, split nibbles", BitFieldsFormat(16, 0xF00F, 0x0F00, 0x00F0)},
      {"32 bits, scattered masks", BitFieldsFormat(32, 0x80000001, 0x55555554, 0x2AAAAAAA)},
      {"32 bits, every other byte", BitFieldsFormat(32, 0xFF00FF00, 0x00FF00FF, 0)},
      {"24 bits", PlainFormat(24)},
      {"32 bits", PlainFormat(32)},
      {"32 bits, fields 8-8-8", BitFieldsFormat(32, 0xFF0000, 0x00FF00, 0x0000FF)},
      {"32 bits, fields without masks", BitFieldsFormat(32, 0, 0, 0)},
      {"32 bits, 10-10-10", BitFieldsFormat(32, 0x3FF00000, 0x000FFC00, 0x000003FF)},
      {"32 bits, 8-8-8 in the high bytes", BitFieldsFormat(32, 0xFF000000, 0x00FF0000, 0x0000FF00)},
  };
  // Texts that are no colour a pixel can have, some of them just outside the valid numbers or at
  // the ends of the 32-bit range. The reference decides what each gives, so a lenient number
  // parser in the search would show up here.
  const char* const oddTexts[] = {"",   "PHG",        "-0",          "-2",          "16777216",
                                  "00", "2147483647", "-2147483648", "99999999999", "1e3"};

  for (const FormatCase& f : formats) {
    const unsigned bits = f.format.bitCount;
    for (int trial = 0; trial < 16; ++trial) {
      // Mostly a few blocks of 16 pixels, sometimes rows long enough for the
      // longer runs that whole rows are passed over with.
      const auto width = static_cast<std::int32_t>(random() % (trial % 4 == 0 ? 300 : 72));
      // Width and height can both be 0, so empty bitmaps are tried too; the divisions by width
      // further down are guarded for that reason.
      const auto height = static_cast<std::int32_t>(random() % 7);
      ShownPicture shown;
      shown.Show(Picture(f.format, width, height));
      Picture& bitmap = shown.bitmap;
      // Garbage in the row padding must not count as pixels.
      for (std::size_t i = 0; i < bitmap.byteSize(); ++i)
        bitmap.data()[i] = static_cast<std::uint8_t>(random());
      // A few raw values, neighbours and variants in unused bits among them,
      // so that colours repeat; palette indices mostly within the table.
      const std::uint32_t valueMask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
      std::vector<std::uint32_t> alphabet;
      for (int k = 0; k < 3; ++k) {
        std::uint32_t v = static_cast<std::uint32_t>(random());
        if (bits == 24) {
          // Three byte values in three places make 27 possible pixels, so many share one or two
          // bytes with another and differ in the rest. A search comparing bytes must require all
          // three to match in the same pixel.
          const std::uint8_t bytes[] = {0, 1, 255};
          v = bytes[random() % 3] | (bytes[random() % 3] << 8) | (bytes[random() % 3] << 16);
        } else if (bits <= 8) {
          // Up to two indices past the end of the table are drawn: with 5 entries the draw runs
          // from 0 to 6. For a full table the mask folds the extra ones back, so 16 becomes 0 at 4
          // bits.
          v = static_cast<std::uint32_t>(random() % (f.format.colourTable.size() + 2));
        }
        alphabet.push_back(v & valueMask);
        alphabet.push_back((v ^ 1u) & valueMask);
        // Flips bits 15 and 31. In a 5-5-5 pixel bit 15 carries no colour, so the variant must
        // still match. At 8 bits or fewer the mask removes both flips and the value just repeats.
        alphabet.push_back((v ^ 0x80008000u) & valueMask);
      }
      // Draws from the entry at `from` onwards. pick(1) passes over the background's entry, though
      // another entry may hold the same value.
      const auto pick = [&](std::size_t from) {
        return alphabet[from + random() % (alphabet.size() - from)];
      };
      if (trial % 2 == 0) {  // every pixel at random
        for (std::int32_t y = 0; y < height; ++y)
          for (std::int32_t x = 0; x < width; ++x) SetRaw(bitmap, x, y, pick(0));
      } else {  // one background value and a few others, so that runs hold no match
        for (std::int32_t y = 0; y < height; ++y) {
          for (std::int32_t x = 0; x < width; ++x) SetRaw(bitmap, x, y, alphabet[0]);
          for (int k = 0; k < 2 && width > 0; ++k)
            SetRaw(bitmap, static_cast<std::int32_t>(random() % width), y, pick(1));
        }
      }

      std::vector<std::string> texts = {"-1", oddTexts[random() % std::size(oddTexts)],
                                        ColourText(static_cast<std::int32_t>(random() & 0xFFFFFF))};
      // Converting through ReadPixel keeps the texts right for any format, without repeating the
      // mask and table rules in the test.
      Picture one(f.format, 1, 1);  // the colour each raw value reads as
      for (std::uint32_t raw : alphabet) {
        SetRaw(one, 0, 0, raw);
        texts.push_back(ColourText(ReadPixel(one, 0, 0)));
      }
      // The last colour again with a zero in front: the same number to a parser, but not the text
      // of a colour, so it must match nothing.
      texts.push_back(std::string(1, '0').append(texts.back()));
      // The whole bitmap; sizes from -2 to one beyond it (for width 10, -2 to 11); sizes within
      // it; and one reaching past both edges, where positions read as -1.
      const std::pair<std::int32_t, std::int32_t> areas[] = {
          {width, height},
          {static_cast<std::int32_t>(random() % (width + 4)) - 2,
           static_cast<std::int32_t>(random() % (height + 4)) - 2},
          {static_cast<std::int32_t>(random() % (width + 1)),
           static_cast<std::int32_t>(random() % (height + 1))},
          {width + 3, height + 2},
      };
      for (const auto& [areaWidth, areaHeight] : areas) {
        shown.width = areaWidth;
        shown.height = areaHeight;
        for (const std::string& text : texts) {
          for (Corner corner : kCorners) {
            // ASSERT ends the test at the first mismatch, since one wrong path would otherwise
            // fail thousands of times.
            ASSERT_EQ(SearchCorner(shown, corner, text), SearchCornerReference(shown, corner, text))
                << f.what << ", bitmap " << width << " x " << height << ", area " << areaWidth
                << " x " << areaHeight << ", text \"" << text << "\", " << CornerName(corner);
          }
        }
      }
    }
  }
}

// The series run makes the four searches of a picture at once (in one pass
// over a 24-bit picture): each must end where its own search ends.
TEST_P(CornerSearchPaths, TheFourSearchesAtOnceEndWhereEachEndsAlone) {
  std::mt19937 random(20241215);
  const FormatCase formats[] = {
      {"24 bits", PlainFormat(24)},
      {"8 bits", PaletteFormat(8, RandomTable(random, 256))},
      {"32 bits", PlainFormat(32)},
  };
  for (const FormatCase& f : formats) {
    for (int trial = 0; trial < 60; ++trial) {
      // Widths around the 32-pixel blocks, rows enough for ties in a column.
      const auto width = static_cast<std::int32_t>(random() % (trial % 3 == 0 ? 200 : 70));
      const auto height = static_cast<std::int32_t>(random() % 12);
      ShownPicture shown;
      shown.Show(Picture(f.format, width, height));
      Picture& bitmap = shown.bitmap;
      for (std::size_t i = 0; i < bitmap.byteSize(); ++i)
        bitmap.data()[i] = static_cast<std::uint8_t>(random());
      // Four colours that differ from each other in one byte or lane, so that
      // a pixel can match some colour's bytes one by one and still none whole.
      std::vector<std::uint32_t> alphabet = {0x102030, 0x102031, 0x112030, 0x10FF30, 0x000000};
      // At 8 bits the values are palette indices. The table holds at most four distinct colours,
      // so at least two of these five indices read the same.
      if (f.format.bitCount == 8) alphabet = {1, 2, 3, 4, 5};
      const std::uint32_t background = alphabet[4];
      for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) SetRaw(bitmap, x, y, background);
        // Every fourth trial draws as many marks as the row has pixels, some landing on the same
        // one; the others draw 0 to 3, leaving long stretches of background.
        const int marks = trial % 4 == 0 ? width : static_cast<int>(random() % 4);
        for (int k = 0; k < marks && width > 0; ++k)
          SetRaw(bitmap, static_cast<std::int32_t>(random() % width), y, alphabet[random() % 4]);
      }
      Picture one(f.format, 1, 1);
      // The first three texts match no drawn pixel: "-1" is found just outside the bitmap, "PHG"
      // is no colour, and 0x654321 is drawn nowhere. The colours of the alphabet follow from index
      // 3, markers first and background last; the picks below rely on that layout.
      std::vector<std::string> texts = {"-1", "PHG", ColourText(0x654321)};
      for (std::uint32_t raw : alphabet) {
        SetRaw(one, 0, 0, raw);
        texts.push_back(ColourText(ReadPixel(one, 0, 0)));
      }
      const std::pair<std::int32_t, std::int32_t> areas[] = {
          {width, height},
          {static_cast<std::int32_t>(random() % (width + 1)),
           static_cast<std::int32_t>(random() % (height + 1))},
          {width + 3, height + 2},
          {static_cast<std::int32_t>(random() % (width + 4)) - 2,
           static_cast<std::int32_t>(random() % (height + 4)) - 2},
      };
      for (const auto& [areaWidth, areaHeight] : areas) {
        shown.width = areaWidth;
        shown.height = areaHeight;
        for (int pick = 0; pick < 6; ++pick) {
          // Mostly the four marker colours, now and then a text the one-pass
          // search leaves to the searches one by one.
          std::array<std::string, 4> pTexts;
          // Picks 0 to 3 rotate the markers through the corners: at pick 1 the corners take texts
          // 4, 5, 6 and 3. Over the four picks each corner searches for each marker.
          for (std::size_t c = 0; c < 4; ++c)
            pTexts[c] = pick < 4 ? texts[3 + (c + static_cast<std::size_t>(pick)) % 4]
                                 : texts[random() % texts.size()];
          const std::array<SearchOutcome, 4> together = SearchCorners(shown, pTexts);
          for (Corner corner : kCorners) {
            const auto c = static_cast<std::size_t>(corner);
            ASSERT_EQ(together[c], SearchCornerReference(shown, corner, pTexts[c]))
                << f.what << ", bitmap " << width << " x " << height << ", area " << areaWidth
                << " x " << areaHeight << ", text \"" << pTexts[c] << "\", " << CornerName(corner);
          }
        }
      }
    }
  }
}

TEST_P(CornerSearchPaths, AColourThatOverlappingMasksCannotMakeMatchesNothing) {
  // Red is bits 0-7 and green bits 4-11: the pixel 0x123 reads red 0x23 and
  // green 0x12; red 0x03 with green 0x12 is no pixel at all, though its two
  // channel values put together give 0x123 again.
  ShownPicture shown;
  shown.Show(Picture(BitFieldsFormat(16, 0x00FF, 0x0FF0, 0), 3, 2));
  SetRaw(shown.bitmap, 1, 1, 0x0123);
  // Fixes the reading the searches below depend on: 0x0123 & 0x00FF is 0x23, and 0x0123 & 0x0FF0
  // moved down 4 bits is 0x12, which goes in the second byte.
  ASSERT_EQ(ReadPixel(shown.bitmap, 1, 1), 0x1223);
  // Joining red 0x03 with green 0x12 moved up 4 bits gives 0x0123, so a search comparing raw
  // values alone would stop at (1, 1). The colour has to survive being read back; here it doesn't,
  // and HG gives the area's size.
  EXPECT_EQ(SearchCorner(shown, Corner::HG, "4611"), At(3, 2));  // 0x1203
  EXPECT_EQ(SearchCorner(shown, Corner::HG, "4643"), At(1, 1));  // 0x1223
}

TEST_P(CornerSearchPaths, FindsALonePixelWhereverItIsInALongRow) {
  // In two cases the colour stands at two palette indices and the mark uses the later one, 3 at 4
  // bits and 2 at 8 bits. A search looking just for the first index with that colour would miss
  // it.
  const struct {
    PictureFormat format;
    std::uint32_t mark;  // a raw value that does not read as black
  } cases[] = {
      {PaletteFormat(1, {{0, 0, 0}, {255, 255, 255}}), 1},
      {PaletteFormat(4, {{0, 0, 0}, {9, 9, 9}}), 1},
      {PaletteFormat(4, {{0, 0, 0}, {9, 9, 9}, {0, 0, 0}, {9, 9, 9}}), 3},
      {PaletteFormat(8, {{0, 0, 0}, {0, 0, 255}}), 1},
      {PaletteFormat(8, {{0, 0, 0}, {0, 0, 255}, {0, 0, 255}}), 2},
      {PlainFormat(16), 1},
      {PlainFormat(24), 1},
      {PlainFormat(32), 1},
      {BitFieldsFormat(32, 0x3FF00000, 0x000FFC00, 0x000003FF), 0x3FF},
  };
  for (const auto& c : cases) {
    ShownPicture shown;
    shown.Show(Picture(c.format, 300, 3));
    const std::string black = ColourText(ReadPixel(shown.bitmap, 0, 0));
    // Walking the mark through all 300 columns puts it at each place within a block of pixels and
    // in whatever remains at the row's end. As the single match, it is the answer for all four
    // corners.
    for (std::int32_t x = 0; x < 300; ++x) {
      SetRaw(shown.bitmap, x, 1, c.mark);
      const std::string text = ColourText(ReadPixel(shown.bitmap, x, 1));
      ASSERT_NE(text, black);
      for (Corner corner : kCorners) {
        ASSERT_EQ(SearchCorner(shown, corner, text), At(x, 1))
            << c.format.bitCount << " bits, column " << x << ", " << CornerName(corner);
      }
      // Takes the mark away again, so that the next column's mark is the single match.
      SetRaw(shown.bitmap, x, 1, 0);
    }
  }
}

TEST_P(CornerSearchPaths, FindsTheCornersOfAFrameInAWidePicture) {
  // Rows long enough for many blocks of pixels, frame pixels at block edges.
  const PictureFormat formats[] = {PaletteFormat(1, {{0, 0, 0}, {255, 255, 255}}),
                                   PaletteFormat(4, {{0, 0, 0}, {9, 9, 9}}),
                                   PaletteFormat(8, {{0, 0, 0}, {0, 0, 255}}),
                                   PlainFormat(16),
                                   PlainFormat(24),
                                   PlainFormat(32)};
  // Columns 15 and 317 each hold two pixels, so the row rule decides between them. Pixels between
  // these columns lie higher and lower, such as (300, 2) and (300, 61), and must not win. 15 and
  // 16, 31 and 32, 47 and 48 lie on either side of a 16-pixel boundary.
  const std::pair<std::int32_t, std::int32_t> frame[] = {{15, 40},  {15, 20},  {16, 9},  {31, 3},
                                                         {32, 3},   {47, 60},  {48, 60}, {300, 2},
                                                         {300, 61}, {317, 30}, {317, 5}};
  for (const PictureFormat& format : formats) {
    ShownPicture shown;
    // 333 is no multiple of 16, so each row ends in 13 pixels that don't fill a block.
    shown.Show(Picture(format, 333, 64));
    for (const auto& [x, y] : frame) SetRaw(shown.bitmap, x, y, 1);
    const std::string text = ColourText(ReadPixel(shown.bitmap, 15, 40));
    ASSERT_NE(text, ColourText(ReadPixel(shown.bitmap, 0, 0)));
    const SearchOutcome expected[] = {At(15, 20), At(317, 5), At(15, 40), At(317, 30)};
    for (Corner corner : kCorners) {
      EXPECT_EQ(SearchCorner(shown, corner, text), expected[static_cast<int>(corner)])
          << format.bitCount << " bits, " << CornerName(corner);
    }
  }
}

}  // namespace
}  // namespace pivex::engine
