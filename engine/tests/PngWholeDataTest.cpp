// A plain PNG picture's data inflated whole and unfiltered by the reader,
// against the same file inflated in blocks and unfiltered by the library:
// the same pixels, and for a damaged file the same failure.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/formats/PictureFile.h"
#include "engine/formats/png/PngDataRelay.h"
#include "engine/formats/png/PngReader.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/SearchVectors.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

// What decoding a file one way gives: its picture, or the failure's message.
struct Decoded {
  Picture picture;
  std::string failure;
};

Decoded Decode(const std::vector<std::uint8_t>& file, PngInflation inflation) {
  Decoded decoded;
  try {
    DecodePng(file, decoded.picture, PngChecksums::Checked, inflation);
  } catch (const Failure& failure) {
    decoded.failure = failure.what();
  }
  return decoded;
}

// Same format, size, pixels and low bytes of 16-bit samples.
::testing::AssertionResult SamePicture(const Picture& a, const Picture& b) {
  if (!(a.format() == b.format())) return ::testing::AssertionFailure() << "formats differ";
  if (a.width() != b.width() || a.height() != b.height() || a.lowStride() != b.lowStride())
    return ::testing::AssertionFailure() << "sizes differ";
  for (std::int32_t y = 0; y < a.height(); ++y) {
    for (std::int32_t x = 0; x < a.width(); ++x)
      if (ReadPixel(a, x, y) != ReadPixel(b, x, y))
        return ::testing::AssertionFailure() << "pixel " << x << ", " << y;
    for (std::size_t i = 0; i < a.lowStride(); ++i)
      if (a.lowRow(y)[i] != b.lowRow(y)[i])
        return ::testing::AssertionFailure() << "low byte " << i << " of row " << y;
  }
  return ::testing::AssertionSuccess();
}

// Runs `check` at each vector level the processor has, the level restored
// after.
void AtEveryLevel(const std::function<void(Vectors)>& check) {
  for (const Vectors level : {Vectors::Scalar, Vectors::Sse2, Vectors::Avx2}) {
    if (level > AvailableVectors()) continue;
    const Vectors before = SetSearchVectors(level);
    check(level);
    SetSearchVectors(before);
  }
}

// Every picture of the PNG suite decodes to the same picture both ways, and
// every plain one is taken whole, never refused.
TEST(PngWholeData, EveryPictureOfTheSuiteDecodesAsInBlocks) {
  const std::filesystem::path suite = std::filesystem::path(PIVEX_TEST_DATA) / "pngsuite";
  int plain = 0;
  for (const auto& entry : std::filesystem::directory_iterator(suite)) {
    if (entry.path().extension() != ".png") continue;
    const std::string name = entry.path().filename().string();
    const std::vector<std::uint8_t> file = testsupport::ReadBytes(entry.path().string());
    const Decoded inBlocks = Decode(file, PngInflation::InBlocks);
    ASSERT_TRUE(inBlocks.failure.empty()) << name << ": " << inBlocks.failure;
    const bool interlaced = file[8 + 8 + 12] != 0;
    AtEveryLevel([&](Vectors level) {
      const std::string what = name + ", " + VectorsName(level);
      const Decoded program = Decode(file, PngInflation::WholeOrInBlocks);
      ASSERT_TRUE(program.failure.empty()) << what << ": " << program.failure;
      EXPECT_TRUE(SamePicture(program.picture, inBlocks.picture)) << what;
      if (interlaced) return;
      ++plain;
      Picture whole;
      ASSERT_NO_THROW(DecodePng(file, whole, PngChecksums::Checked, PngInflation::WholeOnly))
          << what;
      EXPECT_TRUE(SamePicture(whole, inBlocks.picture)) << what;
    });
  }
  EXPECT_GT(plain, 20);
}

// A plain file of `layout` whose samples are a fixed pseudo-random sequence,
// the rows filtered by the types in turn from `firstType` (type 5 and above
// written as they are, for the damaged files below); its picture data, one
// zlib stream, is `stream` of those rows, by default deflated whole.
struct Made {
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> rows;  // filtered, each with its type
};

Made MakeFiltered(const testsupport::PngLayout& layout, int firstType = 0) {
  const std::size_t n = testsupport::PngRowBytes(layout);
  const std::size_t p =
      std::max<std::size_t>(1, testsupport::PngChannels(layout.colourType) * layout.bitDepth / 8);
  std::vector<std::uint8_t> samples(n * layout.height);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    // Runs of equal bytes and steps between them, as screenshots have.
    samples[i] = static_cast<std::uint8_t>((seed >> 16) % 7 == 0 ? seed >> 24 : i % 13 * 19);
  }
  Made made;
  made.file = testsupport::MakePng(layout, samples);
  const std::vector<std::uint8_t> zeros(n, 0);
  for (std::size_t y = 0; y < layout.height; ++y) {
    const int type = (firstType + static_cast<int>(y)) % 5;
    const std::uint8_t* x = samples.data() + n * y;
    made.rows.push_back(static_cast<std::uint8_t>(type));
    const std::vector<std::uint8_t> row =
        testsupport::FilteredRow(type, x, y == 0 ? zeros.data() : x - n, n, p);
    made.rows.insert(made.rows.end(), row.begin(), row.end());
  }
  made.file = testsupport::WithPictureData(made.file, {testsupport::Deflated(made.rows, true)});
  return made;
}

// Every colour type and depth, of widths whose rows end on a whole pixel and
// on part of a byte, every filter type on every row place (the first row's
// too): the same pixels both ways, at every vector level.
TEST(PngWholeData, EveryFilterOfEveryKindOfPixelIsUndoneAsByTheLibrary) {
  const struct {
    std::uint8_t type, depth;
  } kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
               {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const auto& kind : kinds) {
    for (const std::uint32_t width : {1u, 2u, 5u, 33u}) {
      for (int firstType = 0; firstType < 5; ++firstType) {
        testsupport::PngLayout layout;
        layout.width = width;
        layout.height = 11;
        layout.colourType = kind.type;
        layout.bitDepth = kind.depth;
        if (kind.type == 3)
          for (unsigned i = 0; i < (1u << kind.depth); ++i)
            layout.palette.push_back({static_cast<std::uint8_t>(i), 7, 9});
        const std::vector<std::uint8_t> file = MakeFiltered(layout, firstType).file;
        const Decoded inBlocks = Decode(file, PngInflation::InBlocks);
        const std::string kindName =
            "type " + std::to_string(kind.type) + ", depth " + std::to_string(kind.depth) +
            ", width " + std::to_string(width) + ", first filter " + std::to_string(firstType);
        ASSERT_TRUE(inBlocks.failure.empty()) << kindName << ": " << inBlocks.failure;
        AtEveryLevel([&](Vectors level) {
          const std::string what = kindName + ", " + VectorsName(level);
          const Decoded whole = Decode(file, PngInflation::WholeOnly);
          ASSERT_TRUE(whole.failure.empty()) << what << ": " << whole.failure;
          EXPECT_TRUE(SamePicture(whole.picture, inBlocks.picture)) << what;
        });
      }
    }
  }
}

// A damaged file: what it is, how it is made from a good one and its rows,
// the failure it gives, and whether the data is refused whole (and decoded
// again in blocks, where the failure is found) rather than failing as it is
// read.
struct Damage {
  const char* name;
  std::function<std::vector<std::uint8_t>(const Made&)> make;
  const char* failure;
  bool refusedWhole;
};

std::vector<std::uint8_t> WithStream(const Made& made, const std::vector<std::uint8_t>& stream) {
  return testsupport::WithPictureData(made.file, {stream});
}

// The file cut `before` bytes before the end of the chunk `type`.
std::vector<std::uint8_t> CutIn(std::vector<std::uint8_t> file, const char* type,
                                std::size_t before) {
  const std::size_t at = testsupport::FindChunk(file, type);
  file.resize(at + 12 + testsupport::BigEndian32(file.data() + at) - before);
  return file;
}

const Damage kDamages[] = {
    {"stream short of the last row",
     [](const Made& m) {
       const std::size_t row = m.rows.size() / 9;
       return WithStream(
           m, testsupport::Deflated(std::vector<std::uint8_t>(m.rows.begin(), m.rows.end() - row),
                                    true));
     },
     messages::kInvalidBitmap, true},
    {"stream longer than the rows",
     [](const Made& m) {
       std::vector<std::uint8_t> rows = m.rows;
       rows.insert(rows.end(), 40, 0);
       return WithStream(m, testsupport::Deflated(rows, true));
     },
     messages::kInvalidBitmap, true},
    {"stream longer by one byte",
     [](const Made& m) {
       std::vector<std::uint8_t> rows = m.rows;
       rows.push_back(0);
       return WithStream(m, testsupport::Deflated(rows, true));
     },
     messages::kInvalidBitmap, true},
    {"bad Adler-32",
     [](const Made& m) {
       std::vector<std::uint8_t> stream = testsupport::Deflated(m.rows, true);
       stream.back() ^= 1;
       return WithStream(m, stream);
     },
     messages::kInvalidBitmap, true},
    {"bad checksum of the first of two picture data chunks",
     [](const Made& m) {
       const std::vector<std::uint8_t> stream = testsupport::Deflated(m.rows, true);
       const auto half = static_cast<std::ptrdiff_t>(stream.size() / 2);
       std::vector<std::uint8_t> file = testsupport::WithPictureData(
           m.file, {std::vector<std::uint8_t>(stream.begin(), stream.begin() + half),
                    std::vector<std::uint8_t>(stream.begin() + half, stream.end())});
       const std::size_t at = testsupport::FindChunk(file, "IDAT");
       file[at + 8 + testsupport::BigEndian32(file.data() + at)] ^= 0x10;
       return file;
     },
     messages::kInvalidBitmap, true},
    {"bytes after the stream's end, in its chunk",
     [](const Made& m) {
       std::vector<std::uint8_t> stream = testsupport::Deflated(m.rows, true);
       stream.push_back(0);
       stream.push_back(0);
       return WithStream(m, stream);
     },
     messages::kInvalidBitmap, true},
    {"bytes after the stream's end, in a chunk of their own",
     [](const Made& m) {
       return testsupport::WithPictureData(
           m.file, {testsupport::Deflated(m.rows, true), std::vector<std::uint8_t>{3, 0}});
     },
     messages::kInvalidBitmap, true},
    {"stream that never ends",
     [](const Made& m) { return WithStream(m, testsupport::Deflated(m.rows, false)); },
     messages::kInvalidBitmap, true},
    {"broken deflate data",
     [](const Made& m) {
       std::vector<std::uint8_t> stream = testsupport::Deflated(m.rows, true);
       for (std::size_t i = 2; i < 8 && i < stream.size(); ++i) stream[i] = 0xFF;
       return WithStream(m, stream);
     },
     messages::kInvalidBitmap, true},
    {"bad zlib header check",
     [](const Made& m) {
       std::vector<std::uint8_t> stream = testsupport::Deflated(m.rows, true);
       stream[1] ^= 1;
       return WithStream(m, stream);
     },
     messages::kInvalidBitmap, true},
    {"a filter type PNG does not have",
     [](const Made& m) {
       std::vector<std::uint8_t> rows = m.rows;
       rows[(rows.size() / 9) * 4] = 5;
       return WithStream(m, testsupport::Deflated(rows, true));
     },
     messages::kInvalidBitmap, true},
    {"a filter type PNG does not have, in a file cut after its data",
     [](const Made& m) {
       std::vector<std::uint8_t> rows = m.rows;
       rows[(rows.size() / 9) * 4] = 7;
       return CutIn(WithStream(m, testsupport::Deflated(rows, true)), "IEND", 2);
     },
     messages::kInvalidBitmap, true},
    {"file cut within the picture data", [](const Made& m) { return CutIn(m.file, "IDAT", 40); },
     messages::kStreamReadError, true},
    {"file cut in the picture data's checksum",
     [](const Made& m) { return CutIn(m.file, "IDAT", 2); }, messages::kStreamReadError, true},
    {"file cut in the end chunk", [](const Made& m) { return CutIn(m.file, "IEND", 2); },
     messages::kStreamReadError, false},
    {"picture data resumed after another chunk",
     [](const Made& m) {
       std::vector<std::uint8_t> file = m.file;
       const std::size_t end = testsupport::FindChunk(file, "IEND");
       const std::vector<std::uint8_t> text = {0, 0, 0, 1, 't', 'e', 'S', 't', 'a', 0, 0, 0, 0};
       std::vector<std::uint8_t> more = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
       file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), more.begin(), more.end());
       testsupport::FixChunkCrc(file, end);
       file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), text.begin(), text.end());
       testsupport::FixChunkCrc(file, end);
       return file;
     },
     messages::kInvalidBitmap, false},
};

// Each damaged file fails with the same message whichever way its data is
// inflated, read from memory or from its file, and a load through the gate
// asks it once, even when the data refused whole is decoded again.
TEST(PngWholeData, ADamagedFileFailsAsInBlocks) {
  testsupport::PngLayout layout;
  layout.width = 40;
  layout.height = 9;
  const Made made = MakeFiltered(layout);
  ASSERT_TRUE(Decode(made.file, PngInflation::WholeOnly).failure.empty());
  testsupport::ScratchFolder folder;
  for (const Damage& damage : kDamages) {
    const std::vector<std::uint8_t> file = damage.make(made);
    EXPECT_EQ(Decode(file, PngInflation::InBlocks).failure, damage.failure) << damage.name;
    const Decoded program = Decode(file, PngInflation::WholeOrInBlocks);
    EXPECT_EQ(program.failure, damage.failure) << damage.name;
    EXPECT_TRUE(program.picture.empty()) << damage.name;
    Picture whole;
    if (damage.refusedWhole) {
      EXPECT_THROW(DecodePng(file, whole, PngChecksums::Checked, PngInflation::WholeOnly),
                   PngWholeDataRefused)
          << damage.name;
    } else {
      try {
        DecodePng(file, whole, PngChecksums::Checked, PngInflation::WholeOnly);
        ADD_FAILURE() << damage.name << ": loaded";
      } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), damage.failure) << damage.name;
      }
    }

    const std::string path = folder / "ECRAN01.png";
    testsupport::WriteBytes(path, file);
    int asked = 0;
    Picture loaded = DecodePng(made.file);
    try {
      LoadPicture(path, loaded, [&](std::size_t) { return ++asked, true; });
      ADD_FAILURE() << damage.name << ": loaded";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), damage.failure) << damage.name;
    }
    EXPECT_EQ(asked, 1) << damage.name;
    EXPECT_TRUE(loaded.empty()) << damage.name;
  }
}

}  // namespace
}  // namespace pivex::engine
