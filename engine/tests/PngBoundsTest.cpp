// PNG files that declare more than they hold: a picture larger than its
// compressed data can inflate to, floods of ancillary chunks, and texts or
// profiles that inflate to far more than a screenshot carries. Each is
// refused as no picture ("Image bitmap incorrecte"), before the picture's
// memory is asked for.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/formats/PictureFile.h"
#include "engine/formats/png/PngDataBound.h"
#include "engine/formats/png/PngDataRelay.h"
#include "engine/formats/png/PngReader.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

using testsupport::PngChunk;
using testsupport::PngLayout;

PngLayout LayoutOf(std::uint32_t width, std::uint32_t height, std::uint8_t colourType,
                   std::uint8_t depth, bool interlaced) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colourType = colourType;
  layout.bitDepth = depth;
  layout.interlaced = interlaced;
  return layout;
}

// A file of that layout whose picture data is `stream`, its header
// declaring `declared` rows.
std::vector<std::uint8_t> FileOf(const PngLayout& layout, const std::vector<std::uint8_t>& stream,
                                 std::uint32_t declared) {
  PngLayout small = layout;
  small.width = small.height = 1;
  std::vector<std::uint8_t> file =
      testsupport::MakePng(small, std::vector<std::uint8_t>(testsupport::PngRowBytes(small), 0));
  const std::size_t at = testsupport::FindChunk(file, "IHDR");
  testsupport::PutBigEndian32(file.data() + at + 8, layout.width);
  testsupport::PutBigEndian32(file.data() + at + 12, declared);
  testsupport::FixChunkCrc(file, at);
  return testsupport::WithPictureData(file, {stream});
}

// Rows of zeros compressed at zlib's densest level, close to deflate's
// limit, read whole; the same data under a header declaring twice the rows
// cannot give them, and is refused before the budget is asked.
TEST(PngDataBound, RowsTheDataCannotGiveAreRefusedBeforeTheBudgetIsAsked) {
  const PngLayout layouts[] = {
      LayoutOf(1000, 1000, 0, 8, false),
      LayoutOf(600, 600, 6, 16, true),
      LayoutOf(3001, 700, 2, 8, false),
      LayoutOf(8000, 999, 3, 1, true),
  };
  testsupport::ScratchFolder folder;
  const std::string path = folder / "ECRAN01.png";
  for (const PngLayout& layout : layouts) {
    PngLayout withPalette = layout;
    if (layout.colourType == 3) withPalette.palette = {{0, 0, 0}, {255, 255, 255}};
    const std::string what = std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                             ", type " + std::to_string(layout.colourType);
    const std::vector<std::uint8_t> rows(FilteredPictureBytes(
        layout.width, layout.height, layout.colourType, layout.bitDepth, layout.interlaced));
    const std::vector<std::uint8_t> stream = testsupport::Deflated(rows, true, 9);
    ASSERT_GT(rows.size(), 900 * stream.size()) << what << ": not near deflate's limit";

    Picture picture;
    std::optional<std::size_t> asked;
    auto gate = [&](std::size_t bytes) {
      asked = bytes;
      return true;
    };
    testsupport::WriteBytes(path, FileOf(withPalette, stream, layout.height));
    ASSERT_TRUE(LoadPicture(path, picture, gate)) << what;
    EXPECT_TRUE(asked.has_value()) << what;
    EXPECT_EQ(picture.height(), static_cast<std::int32_t>(layout.height)) << what;

    asked.reset();
    testsupport::WriteBytes(path, FileOf(withPalette, stream, 2 * layout.height));
    try {
      LoadPicture(path, picture, gate);
      ADD_FAILURE() << what << ": loaded";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), messages::kInvalidBitmap) << what;
    }
    EXPECT_FALSE(asked.has_value()) << what << ": the budget was asked";
    EXPECT_TRUE(picture.empty()) << what;
  }
}

// The 69-byte file of a picture of 5000 x 5000 pixels, in memory: refused
// the same way.
TEST(PngDataBound, AFewBytesDeclaringAHugePictureAreNoPicture) {
  const PngLayout layout = LayoutOf(5000, 5000, 2, 8, false);
  const std::vector<std::uint8_t> file =
      FileOf(layout, testsupport::Deflated(std::vector<std::uint8_t>(4, 0), true), 5000);
  EXPECT_LT(file.size(), 80u);
  Picture picture(PictureFormat{}, 4, 4);
  try {
    DecodePng(file, picture);
    ADD_FAILURE() << "decoded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), messages::kInvalidBitmap);
  }
  EXPECT_TRUE(picture.empty());
}

// Headers whose rows would pass 2^64 bytes: the counts stop at the most
// they can hold rather than wrap round to a few megabytes (the first once
// counted 16,719,808 bytes of rows, which a stream of 16 KB could give).
TEST(PngDataBound, RowsOfHostileSizesAreNeverCountedSmall) {
  constexpr std::uint64_t kMost = ~std::uint64_t{0};
  const struct {
    std::uint32_t width, height;
    bool interlaced;
  } cases[] = {{2147467392u, 1073749952u, false},
               {0x7FFFFFFFu, 0x7FFFFFFFu, false},
               {0x7FFFFFFFu, 0x7FFFFFFFu, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(FilteredPictureBytes(c.width, c.height, 6, 16, c.interlaced), kMost);
  }
  EXPECT_EQ(LeastCompressedBytes(kMost), (kMost - 1024) / 1032 + 1);
}

std::vector<std::uint8_t> SmallFile() {
  const PngLayout layout = LayoutOf(4, 3, 2, 8, false);
  return testsupport::MakePng(layout,
                              std::vector<std::uint8_t>(testsupport::PngRowBytes(layout) * 3, 9));
}

std::vector<std::uint8_t> Text(const std::string& keyword, std::vector<std::uint8_t> after) {
  std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
  data.push_back(0);
  data.insert(data.end(), after.begin(), after.end());
  return data;
}

std::vector<std::uint8_t> Compressed(std::vector<std::uint8_t> head, std::size_t inflated) {
  const std::vector<std::uint8_t> stream =
      testsupport::Deflated(std::vector<std::uint8_t>(inflated, 'a'), true, 9);
  head.insert(head.end(), stream.begin(), stream.end());
  return head;
}

std::vector<PngChunk> Copies(const PngChunk& chunk, std::size_t count) {
  return std::vector<PngChunk>(count, chunk);
}

const PngChunk kText{"tEXt", Text("Comment", {'a', 'b'})};
const PngChunk kCompressedText{"zTXt", Compressed(Text("Comment", {0}), 40)};
const PngChunk kSuggestedPalette{"sPLT", Text("Some", {8, 1, 2, 3, 4, 0, 1})};
constexpr std::size_t kFiveMiB = std::size_t{5} << 20;

std::vector<std::uint8_t> WithChunks(const std::vector<PngChunk>& chunks) {
  return testsupport::WithChunksBefore(SmallFile(), "IDAT", chunks);
}

std::vector<std::uint8_t> Profile(std::size_t bytes) {
  return Compressed(Text("Big", {0}), bytes);
}

struct ChunkCase {
  const char* name;
  std::vector<PngChunk> chunks;
  bool loads;
};

// A thousand texts and suggested palettes are the most a file may carry,
// 16 MiB of them together, a chunk (inflated) at most kMostChunkBytes;
// unknown chunks are passed over, as many as there are.
TEST(PngChunkLimits, FloodsAndBombsAreNoPicture) {
  const ChunkCase cases[] = {
      {"a thousand texts", Copies(kText, 1000), true},
      {"a thousand and one texts", Copies(kText, 1001), false},
      {"a thousand and one compressed texts", Copies(kCompressedText, 1001), false},
      {"a thousand and one suggested palettes", Copies(kSuggestedPalette, 1001), false},
      {"twenty thousand unknown chunks", Copies({"prVt", {1, 2, 3}}, 20000), true},
      {"a compressed text of 5 MiB", {{"zTXt", Compressed(Text("Comment", {0}), kFiveMiB)}}, false},
      {"an international text of 5 MiB",
       {{"iTXt", Compressed(Text("Comment", {1, 0, 0, 0}), kFiveMiB)}},
       false},
      {"a text of 5 MiB",
       {{"tEXt", Text("Comment", std::vector<std::uint8_t>(kFiveMiB, 'a'))}},
       false},
      {"a chunk of 5 MiB unknown", {{"prVt", std::vector<std::uint8_t>(kFiveMiB, 'a')}}, false},
      {"a text at the limit",
       {{"tEXt", Text("Comment", std::vector<std::uint8_t>(kMostChunkBytes - 8, 'a'))}},
       true},
      {"seventeen texts of 1 MiB, 17 MiB together",
       Copies({"tEXt", Text("Comment", std::vector<std::uint8_t>(std::size_t{1} << 20, 'a'))}, 17),
       false},
      {"a profile of 5 MiB", {{"iCCP", Profile(kFiveMiB)}}, false},
      {"a profile just above the limit", {{"iCCP", Profile(kMostChunkBytes + 1)}}, false},
      {"a profile at the limit", {{"iCCP", Profile(kMostChunkBytes)}}, true},
  };
  for (const ChunkCase& c : cases) {
    Picture picture(PictureFormat{}, 4, 4);
    try {
      DecodePng(WithChunks(c.chunks), picture);
      EXPECT_TRUE(c.loads) << c.name << ": loaded";
      EXPECT_EQ(picture.width(), 4) << c.name;
    } catch (const Failure& failure) {
      EXPECT_FALSE(c.loads) << c.name << ": " << failure.what();
      EXPECT_STREQ(failure.what(), messages::kInvalidBitmap) << c.name;
      EXPECT_TRUE(picture.empty()) << c.name;
    }
  }
  const Picture kept = DecodePng(WithChunks({{"iCCP", Profile(kMostChunkBytes)}}));
  ASSERT_TRUE(kept.format().png.display.profile.has_value());
  EXPECT_EQ(kept.format().png.display.profile->bytes,
            std::vector<std::uint8_t>(kMostChunkBytes, 'a'));
}

}  // namespace
}  // namespace pivex::engine
