// The crop PNG's picture data as the README gives it: compressed at zlib
// level 6, filtered row by row with the filter that suits each row for
// pictures of whole-byte samples, and with none for palette and sub-byte
// pictures. What is expected is in kExpected: a change of the compressor or
// of the filter choice changes that table only.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/formats/png/PngReader.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/picture/Picture.h"
#include "tests/support/PngBytes.h"

namespace pivex::engine {
namespace {

struct Expected {
  // The zlib header's level field (FLEVEL): 0 the fastest levels, 1 fast,
  // 2 level 6, 3 the slowest.
  unsigned levelField;
  // Whether rows of whole-byte samples are filtered each its own way
  // (several filter types in a picture whose rows call for them), and
  // whether palette and sub-byte rows are left unfiltered.
  bool adaptive;
  bool paletteUnfiltered;
};
constexpr Expected kExpected{2, true, true};

struct WriterCase {
  const char* name;
  std::uint8_t colourType;
  std::uint8_t depth;
  bool filtered;  // whole-byte samples, no palette
};

// A picture whose rows repeat one horizontal ramp: the first row is best
// told by its left neighbours (Sub), each later one by the row above (Up).
std::vector<std::uint8_t> RampFile(const WriterCase& c) {
  testsupport::PngLayout layout;
  layout.width = 64;
  layout.height = 16;
  layout.colourType = c.colourType;
  layout.bitDepth = c.depth;
  if (c.colourType == 3)
    for (unsigned i = 0; i < (1u << c.depth); ++i)
      layout.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 2),
                                static_cast<std::uint8_t>(i * 3)});
  const std::size_t row = testsupport::PngRowBytes(layout);
  std::vector<std::uint8_t> samples(row * layout.height);
  for (std::size_t y = 0; y < layout.height; ++y)
    for (std::size_t i = 0; i < row; ++i)
      samples[y * row + i] =
          static_cast<std::uint8_t>(c.colourType == 3 && c.depth == 8 ? i % 200 : 40 + i * 3);
  return testsupport::MakePng(layout, samples);
}

TEST(PngWriter, PictureDataIsCompressedAndFilteredAsTheReadmeSays) {
  const WriterCase cases[] = {
      {"RGB 8", 2, 8, true},      {"RGBA 8", 6, 8, true},       {"grey 8", 0, 8, true},
      {"grey 16", 0, 16, true},   {"grey alpha 8", 4, 8, true}, {"palette 8", 3, 8, false},
      {"palette 4", 3, 4, false}, {"grey 1", 0, 1, false},
  };
  for (const WriterCase& c : cases) {
    const Picture picture = DecodePng(RampFile(c));
    std::vector<std::uint8_t> crop;
    EncodePng(picture, 64, 16, crop);
    std::vector<std::uint8_t> stream;
    for (const testsupport::PngChunk& chunk : testsupport::PngChunks(crop))
      if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    ASSERT_GE(stream.size(), 2u) << c.name;
    EXPECT_EQ(stream[1] >> 6, kExpected.levelField) << c.name;

    const std::vector<std::uint8_t> rows = testsupport::Inflated(stream);
    const std::size_t rowBytes =
        1 + (64 * testsupport::PngChannels(c.colourType) * c.depth + 7) / 8;
    ASSERT_EQ(rows.size(), rowBytes * 16) << c.name;
    std::set<unsigned> filters;
    for (std::size_t y = 0; y < 16; ++y) filters.insert(rows[y * rowBytes]);
    if (c.filtered && kExpected.adaptive) {
      EXPECT_GE(filters.size(), 2u) << c.name << ": one filter for every row";
    } else if (!c.filtered && kExpected.paletteUnfiltered) {
      EXPECT_EQ(filters, std::set<unsigned>{0}) << c.name;
    }
  }
}

}  // namespace
}  // namespace pivex::engine
