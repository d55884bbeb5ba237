#include "engine/formats/png/PngReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/formats/PictureFile.h"
#include "engine/formats/png/PngDataBound.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/picture/PixelRead.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

using testsupport::MakePng;
using testsupport::PngLayout;

struct TypeCase {
  std::uint8_t colourType;
  std::uint8_t bitDepth;
  bool interlaced;
};

// GoogleTest takes only letters, digits and underscores in these names, and they must be unique,
// as in type3_depth2_interlaced.
std::string CaseName(const testing::TestParamInfo<TypeCase>& info) {
  return "type" + std::to_string(info.param.colourType) + "_depth" +
         std::to_string(info.param.bitDepth) + (info.param.interlaced ? "_interlaced" : "_plain");
}

// Samples that change from pixel to pixel and row to row, palette indices
// within a full palette.
std::vector<std::uint8_t> SomeSamples(const PngLayout& layout) {
  std::vector<std::uint8_t> samples(testsupport::PngRowBytes(layout) * layout.height);
  // The state restarts from a fixed value on each call, so equal layouts give equal samples. The
  // damaged files rely on that when they rebuild the good file's rows.
  std::uint32_t state = 12345;
  for (auto& b : samples) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  return samples;
}

PngLayout LayoutOf(const TypeCase& c) {
  PngLayout layout;
  // At 1 bit, 13 pixels take two bytes and leave 3 bits of the second unused, so rows that end
  // inside a byte are covered too.
  layout.width = 13;
  layout.height = 7;
  layout.colourType = c.colourType;
  layout.bitDepth = c.bitDepth;
  layout.interlaced = c.interlaced;
  if (c.colourType == 3) {
    // A palette of 2^bitDepth entries covers any index the samples can hold. The red values wrap
    // past 255: entry 37 gets 37 * 7 + 1 = 260, stored as 4.
    for (unsigned i = 0; i < (1u << c.bitDepth); ++i)
      layout.palette.push_back({static_cast<std::uint8_t>(i * 7 + 1),
                                static_cast<std::uint8_t>(255 - i),
                                static_cast<std::uint8_t>(i * 3)});
    layout.paletteAlpha = {0, 128};
  }
  return layout;
}

// Sample i of a row, read as the file holds it.
unsigned Sample(const std::uint8_t* row, std::size_t i, unsigned depth) {
  if (depth == 16) return row[2 * i];  // the high byte
  if (depth == 8) return row[i];
  const std::size_t bit = i * depth;
  // PNG packs small samples from the high bits down. At depth 2, sample 5 starts at bit 10, so it
  // is in byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
  return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

// Sample i of a row whole: 16-bit samples with their low byte.
unsigned WholeSample(const std::uint8_t* row, std::size_t i, unsigned depth) {
  if (depth == 16) return static_cast<unsigned>(row[2 * i]) << 8 | row[2 * i + 1];
  return Sample(row, i, depth);
}

// The colour a pixel of those samples has: 0x00BBGGRR of 8-bit channels.
std::int32_t ExpectedColour(const PngLayout& layout, const std::vector<std::uint8_t>& samples,
                            std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* row = samples.data() + testsupport::PngRowBytes(layout) * y;
  const unsigned n = testsupport::PngChannels(layout.colourType);
  const unsigned d = layout.bitDepth;
  auto rgb = [](unsigned r, unsigned g, unsigned b) {
    return static_cast<std::int32_t>(r | g << 8 | b << 16);
  };
  switch (layout.colourType) {
    case 3: {
      const auto& e = layout.palette[Sample(row, x, d)];
      return rgb(e[0], e[1], e[2]);
    }
    case 0:
    case 4: {
      unsigned v = Sample(row, x * n, d);
      // Stretches the sample to the full 0 to 255 range; the factor is exact at 255, 85 and 17 for
      // depths 1, 2 and 4. A 2-bit sample of 2 becomes 170. Deeper samples already come as 8 bits.
      if (d < 8) v = v * (255 / ((1u << d) - 1));
      return rgb(v, v, v);
    }
    default:
      // Types 2 and 6 both end here. Multiplying by n steps over the alpha sample of type 6, which
      // has no part in the colour.
      return rgb(Sample(row, x * n, d), Sample(row, x * n + 1, d), Sample(row, x * n + 2, d));
  }
}

class PngTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(PngTypes, EveryPixelReadsItsEightBitColour) {
  const PngLayout layout = LayoutOf(GetParam());
  const std::vector<std::uint8_t> samples = SomeSamples(layout);
  const Picture picture = DecodePng(MakePng(layout, samples));
  ASSERT_EQ(picture.width(), 13);
  ASSERT_EQ(picture.height(), 7);
  EXPECT_TRUE(picture.format().png.present);
  for (std::uint32_t y = 0; y < layout.height; ++y)
    for (std::uint32_t x = 0; x < layout.width; ++x)
      ASSERT_EQ(ReadPixel(picture, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)),
                ExpectedColour(layout, samples, x, y))
          << x << "," << y;
}

// The crop file has the source's colour type and depth, not interlaced,
// its palette and transparency, and samples equal to the source's (16-bit
// ones whole).
TEST_P(PngTypes, TheCropFileKeepsTheSourcesFormat) {
  const PngLayout layout = LayoutOf(GetParam());
  const std::vector<std::uint8_t> samples = SomeSamples(layout);
  const std::vector<std::uint8_t> file = MakePng(layout, samples);
  const Picture picture = DecodePng(file);
  std::vector<std::uint8_t> crop;
  // Writes the top left 11 x 5 pixels of the 13 x 7 picture, so both width and height are cut. At
  // 1 bit the 11 columns end inside a byte, which is why the samples are compared one by one
  // below.
  EncodePng(picture, 11, 5, crop);

  spng_ihdr ihdr{};
  const std::vector<std::uint8_t> cropSamples = testsupport::PngSamples(crop, ihdr);
  EXPECT_EQ(ihdr.width, 11u);
  EXPECT_EQ(ihdr.height, 5u);
  EXPECT_EQ(ihdr.color_type, layout.colourType);
  EXPECT_EQ(ihdr.bit_depth, layout.bitDepth);
  EXPECT_EQ(ihdr.interlace_method, 0);
  // The crop's rows are shorter than the source's, so each buffer is stepped by its own row size.
  // At 8-bit RGB that is 33 bytes against 39.
  PngLayout cropLayout = layout;
  cropLayout.width = 11;
  cropLayout.height = 5;
  const unsigned n = testsupport::PngChannels(layout.colourType);
  for (std::uint32_t y = 0; y < 5; ++y) {
    const std::uint8_t* a = samples.data() + testsupport::PngRowBytes(layout) * y;
    const std::uint8_t* b = cropSamples.data() + testsupport::PngRowBytes(cropLayout) * y;
    for (std::uint32_t i = 0; i < 11 * n; ++i)
      ASSERT_EQ(WholeSample(a, i, layout.bitDepth), WholeSample(b, i, layout.bitDepth))
          << i << "," << y;
  }
  const Picture again = DecodePng(crop);
  EXPECT_EQ(again.format(), picture.format());
}

// The first fifteen are the colour type and depth pairs that PNG allows; the last eight repeat
// some of them interlaced, with each colour type at least once.
const TypeCase kTypes[] = {
    {0, 1, false},  {0, 2, false}, {0, 4, false},  {0, 8, false}, {0, 16, false}, {2, 8, false},
    {2, 16, false}, {3, 1, false}, {3, 2, false},  {3, 4, false}, {3, 8, false},  {4, 8, false},
    {4, 16, false}, {6, 8, false}, {6, 16, false}, {0, 1, true},  {0, 2, true},   {0, 16, true},
    {2, 8, true},   {3, 2, true},  {3, 8, true},   {4, 16, true}, {6, 8, true},
};
INSTANTIATE_TEST_SUITE_P(AllTypes, PngTypes, testing::ValuesIn(kTypes), CaseName);

TEST(PngReader, PaletteAndTransparencyAreKeptInOrder) {
  const PngLayout layout = LayoutOf({3, 4, false});
  const Picture picture = DecodePng(MakePng(layout, SomeSamples(layout)));
  const PictureFormat& format = picture.format();
  ASSERT_EQ(format.colourTable.size(), layout.palette.size());
  for (std::size_t i = 0; i < layout.palette.size(); ++i) {
    EXPECT_EQ(format.colourTable[i].red, layout.palette[i][0]);
    EXPECT_EQ(format.colourTable[i].green, layout.palette[i][1]);
    EXPECT_EQ(format.colourTable[i].blue, layout.palette[i][2]);
  }
  EXPECT_TRUE(format.png.hasTransparency);
  EXPECT_EQ(format.png.transparency, (std::vector<std::uint16_t>{0, 128}));
}

TEST(PngReader, AnEmptyFileIsAnEmptyPicture) {
  // Starting from a 3 x 3 picture shows that the call itself empties it; a file of no bytes is not
  // an error.
  Picture picture(PictureFormat{}, 3, 3);
  DecodePng({}, picture);
  EXPECT_TRUE(picture.empty());
}

// A valid 8 x 16 RGB file to damage.
PngLayout GoodLayout() {
  PngLayout layout;
  layout.width = 8;
  layout.height = 16;
  return layout;
}

std::vector<std::uint8_t> GoodFile() {
  return MakePng(GoodLayout(), SomeSamples(GoodLayout()));
}

// What the good file's picture data inflates to: each row's filter byte
// (none) and samples, and `more` bytes past them (fewer when negative).
std::vector<std::uint8_t> GoodRows(int more) {
  // Each row is one filter byte and 24 bytes of samples, so the whole comes to 16 * 25 = 400
  // bytes, and more = 25 adds exactly one row.
  const PngLayout layout = GoodLayout();
  const std::vector<std::uint8_t> samples = SomeSamples(layout);
  const std::size_t row = testsupport::PngRowBytes(layout);
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), samples.begin() + static_cast<std::ptrdiff_t>(row * y),
               samples.begin() + static_cast<std::ptrdiff_t>(row * (y + 1)));
  }
  if (more < 0) raw.resize(raw.size() - static_cast<std::size_t>(-more));
  for (int i = 0; i < more; ++i) raw.push_back(static_cast<std::uint8_t>(i));
  return raw;
}

// The good file with its picture data in those chunks.
std::vector<std::uint8_t> WithData(std::vector<std::vector<std::uint8_t>> chunks) {
  return testsupport::WithPictureData(GoodFile(), chunks);
}

std::vector<std::uint8_t> Stream(int more, bool ended = true) {
  return testsupport::Deflated(GoodRows(more), ended);
}

// The good stream with bytes after its end.
std::vector<std::uint8_t> StreamAndThen(std::vector<std::uint8_t> after) {
  std::vector<std::uint8_t> stream = Stream(0);
  stream.insert(stream.end(), after.begin(), after.end());
  return stream;
}

// The good file with one byte of a chunk's checksum changed.
std::vector<std::uint8_t> BadCrcIn(const char* type) {
  std::vector<std::uint8_t> file = GoodFile();
  const std::size_t at = testsupport::FindChunk(file, type);
  // A chunk is a 4-byte length, a 4-byte type, the data and the checksum, and `at` is the offset
  // of the length. So at + 8 + length is the checksum's first byte, and the XOR with a non-zero
  // value is sure to change it.
  file[at + 8 + testsupport::BigEndian32(file.data() + at)] ^= 0x55;
  return file;
}

// The good file cut `less` bytes before its end.
std::vector<std::uint8_t> CutBeforeEnd(std::size_t less) {
  std::vector<std::uint8_t> file = GoodFile();
  // The file closes with the 12-byte end chunk: length, type and checksum, 4 bytes each. Cutting
  // 12 removes it whole, while cutting 2 leaves half of its checksum.
  file.resize(file.size() - less);
  return file;
}

std::vector<std::uint8_t> Truncated() {
  std::vector<std::uint8_t> file = GoodFile();
  file.resize(testsupport::FindChunk(file, "IDAT") + 20);
  return file;
}

std::vector<std::uint8_t> BadZlib() {
  std::vector<std::uint8_t> file = GoodFile();
  const std::size_t at = testsupport::FindChunk(file, "IDAT");
  file[at + 8] = 0xFF;  // no zlib header
  file[at + 9] = 0xFF;
  // With the checksum made right, what is wrong with the file is just its zlib header.
  testsupport::FixChunkCrc(file, at);
  return file;
}

// A header declaring (width, height), its checksum made right.
std::vector<std::uint8_t> Declaring(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> file = GoodFile();
  const std::size_t at = testsupport::FindChunk(file, "IHDR");
  // The header's data starts 8 bytes into the chunk, with the width first and the height 4 bytes
  // after it. The picture data stays that of 8 x 16 pixels, whatever size is declared.
  testsupport::PutBigEndian32(file.data() + at + 8, width);
  testsupport::PutBigEndian32(file.data() + at + 12, height);
  testsupport::FixChunkCrc(file, at);
  return file;
}

std::vector<std::uint8_t> NotPng() {
  return {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// The maker is a plain function pointer, so the lambdas in the table can't capture, and each file
// is built when its test runs.
struct HostileCase {
  const char* name;
  std::vector<std::uint8_t> (*make)();
  const char* message;
};

class HostilePng : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePng, EndsWithItsMessageAndAnEmptyPicture) {
  // Starts as 4 x 4, so that finding it empty later shows the failed decode cleared it.
  Picture picture(PictureFormat{}, 4, 4);
  try {
    DecodePng(GetParam().make(), picture);
    ADD_FAILURE() << "decoded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), GetParam().message);
  }
  EXPECT_TRUE(picture.empty());
}

// The message tells the kinds of failure apart: a file that stops too soon gives kStreamReadError,
// bytes that are there but wrong give kInvalidBitmap, and a size too large to hold gives
// kSystemResources. A complete file whose picture data inflates to too little counts as wrong, not
// as cut short. So does Declaring(8, 8): the data inflates to 400 bytes where the header calls for
// 8 * 25 = 200.
const HostileCase kHostile[] = {
    {"Truncated", Truncated, messages::kStreamReadError},
    {"SignatureOnly",
     [] { return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; },
     messages::kStreamReadError},
    {"BadCrc", [] { return BadCrcIn("IDAT"); }, messages::kInvalidBitmap},
    {"BadCrcInTheHeader", [] { return BadCrcIn("IHDR"); }, messages::kInvalidBitmap},
    {"BadCrcInTheEnd", [] { return BadCrcIn("IEND"); }, messages::kInvalidBitmap},
    {"BadZlibChecksum",
     [] {
       std::vector<std::uint8_t> stream = Stream(0);
       // The last four bytes of a zlib stream are its Adler-32, so this leaves the compressed data
       // whole and breaks just the check on it.
       stream.back() ^= 1;
       return WithData({stream});
     },
     messages::kInvalidBitmap},
    {"InflatesPastTheDeclaredSize", [] { return Declaring(8, 8); }, messages::kInvalidBitmap},
    {"InflatesOneBytePast", [] { return WithData({Stream(1)}); }, messages::kInvalidBitmap},
    {"InflatesARowPastInItsLastChunk",
     [] {
       // The stream holds one row too many, 425 bytes. Its last nine bytes, the Adler-32 among
       // them, go in a second chunk, so the stream ends there and not in the first.
       const std::vector<std::uint8_t> stream = Stream(25);
       const std::vector<std::uint8_t> head(stream.begin(), stream.end() - 9);
       const std::vector<std::uint8_t> tail(stream.end() - 9, stream.end());
       return WithData({head, tail});
     },
     messages::kInvalidBitmap},
    {"EndsBeforeTheDeclaredSize", [] { return WithData({Stream(-5)}); }, messages::kInvalidBitmap},
    {"StreamThatNeverEnds", [] { return WithData({Stream(0, false)}); }, messages::kInvalidBitmap},
    {"BytesAfterTheStreamsEnd",
     [] {
       return WithData({StreamAndThen({1, 2, 3})});
     },
     messages::kInvalidBitmap},
    {"ChunkAfterTheStreamsEnd",
     [] {
       return WithData({Stream(0), {0x78}});
     },
     messages::kInvalidBitmap},
    {"NoPictureData", [] { return WithData({}); }, messages::kInvalidBitmap},
    {"PictureDataResumedAfterAnotherChunk",
     [] {
       // A text chunk after the picture data, then an empty picture data
       // chunk, before the end chunk.
       std::vector<std::uint8_t> file = GoodFile();
       const std::size_t end = testsupport::FindChunk(file, "IEND");
       const std::vector<std::uint8_t> text = {0, 0, 0, 1, 't', 'E', 'X', 't', 'a', 0, 0, 0, 0};
       const std::vector<std::uint8_t> idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
       // Both go in at the same place, the last one first: the text chunk then pushes the empty
       // IDAT back, and the order becomes tEXt, IDAT, IEND.
       file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), idat.begin(), idat.end());
       file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), text.begin(), text.end());
       // The checksums were written as zeros and are worked out in place. The text chunk is 13
       // bytes long, so the IDAT now starts at end + 13.
       testsupport::FixChunkCrc(file, end);
       testsupport::FixChunkCrc(file, end + text.size());
       return file;
     },
     messages::kInvalidBitmap},
    {"EndsAfterItsHeader",
     [] {
       std::vector<std::uint8_t> file = GoodFile();
       file.resize(8 + 25);  // the signature and the header chunk
       return file;
     },
     messages::kStreamReadError},
    {"EndsInThePictureDataChunksHead",
     [] {
       std::vector<std::uint8_t> file = GoodFile();
       file.resize(testsupport::FindChunk(file, "IDAT") + 6);
       return file;
     },
     messages::kStreamReadError},
    {"EndsInTheLastChecksum", [] { return CutBeforeEnd(2); }, messages::kStreamReadError},
    {"EndsBeforeItsEndChunk", [] { return CutBeforeEnd(12); }, messages::kStreamReadError},
    {"BadZlibStream", BadZlib, messages::kInvalidBitmap},
    {"NotAPng", NotPng, messages::kInvalidBitmap},
    {"ShortAndNotAPng",
     [] {
       return std::vector<std::uint8_t>{'B', 'M', 1};
     },
     messages::kInvalidBitmap},
    {"HugeDeclaredSize", [] { return Declaring(100000, 100000); }, messages::kSystemResources},
    {"WidestDeclaredSize", [] { return Declaring(0x7FFFFFFF, 3); }, messages::kSystemResources},
};
std::string HostileName(const testing::TestParamInfo<HostileCase>& param) {
  return param.param.name;
}
INSTANTIATE_TEST_SUITE_P(Files, HostilePng, testing::ValuesIn(kHostile), HostileName);

// However the picture data is cut into chunks, empty ones among them, the
// picture is the same.
TEST(PngReader, PictureDataInChunksOfAnySizeReadsTheSame) {
  const Picture whole = DecodePng(GoodFile());
  const std::vector<std::uint8_t> stream = Stream(0);
  // withEmpty starts with one empty chunk and gets another after the stream, so it has empty data
  // at both ends.
  std::vector<std::vector<std::uint8_t>> bytes, sevens, withEmpty{{}};
  for (std::size_t at = 0; at < stream.size(); ++at) bytes.push_back({stream[at]});
  for (std::size_t at = 0; at < stream.size(); at += 7)
    sevens.emplace_back(
        stream.begin() + static_cast<std::ptrdiff_t>(at),
        stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + 7, stream.size())));
  withEmpty.push_back(stream);
  withEmpty.push_back({});
  for (const auto& chunks : {bytes, sevens, withEmpty}) {
    const Picture picture = DecodePng(WithData(chunks));
    ASSERT_EQ(picture.width(), 8);
    ASSERT_EQ(picture.height(), 16);
    for (std::int32_t y = 0; y < 16; ++y)
      for (std::int32_t x = 0; x < 8; ++x)
        ASSERT_EQ(ReadPixel(picture, x, y), ReadPixel(whole, x, y)) << chunks.size();
  }
}

TEST(PngReader, LoadReadsTheFileAndNamesOneThatIsMissing) {
  testsupport::ScratchFolder folder;
  const std::string path = folder / "ECRAN01.png";
  testsupport::WriteBytes(path, GoodFile());
  const Picture picture = LoadPng(path);
  EXPECT_EQ(picture.width(), 8);
  EXPECT_EQ(picture.height(), 16);
  const Picture decoded = DecodePng(GoodFile());
  EXPECT_EQ(picture.format(), decoded.format());
  for (std::int32_t y = 0; y < 16; ++y)
    for (std::int32_t x = 0; x < 8; ++x)
      ASSERT_EQ(ReadPixel(picture, x, y), ReadPixel(decoded, x, y));
  try {
    LoadPng(folder / "ECRAN02.png");
    ADD_FAILURE() << "loaded";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), messages::CannotOpenFile(folder / "ECRAN02.png"));
  }
}

// A file of each kind of PNG declaring 3000 x 2000 pixels, with picture
// data enough for them (rows of zeros, compressed at zlib's fastest level),
// cut a few bytes before their end: what the load asks of the run's budget is what the
// picture decodes to (alpha in a fourth byte, 16-bit samples by their high
// byte, 2-bit indices widened to 4, and an interlaced file's samples beside
// the picture), asked from the header alone; a plain file whose filtered
// rows and picture data chunks take at most kMostWholeDataBytes is inflated
// whole, and asks for both besides (the chunks' bytes as far as the file
// holds them); where the crop PNG's encoder would hold more for the whole
// picture, that instead. A gate that turns the picture down leaves the picture loaded
// before as it was; one that lets it through meets the end of the file in
// the pixels.
struct GateCase {
  std::uint8_t colourType;
  std::uint8_t bitDepth;
  bool interlaced;
  std::size_t bytes;        // the picture's
  bool whole;               // whether the data is taken whole
  std::size_t samples = 0;  // an interlaced file's, held beside the picture
};

constexpr std::int32_t kGateWidth = 3000, kGateHeight = 2000;
// Six million pixels. 16-bit RGB asks for 3 high and 3 low bytes a pixel, 36,000,000 in all;
// interlaced 16-bit RGBA asks for 4 + 4 and 8 more for the file's samples, 96,000,000. Just the
// 1-bit case has row padding: 3000 bits are 375 bytes, rounded up to 376, and the 375 bytes of
// samples come on top.
constexpr auto kGatePixels = static_cast<std::size_t>(kGateWidth) * kGateHeight;

// A 16-bit picture also keeps its samples' low bytes, one a sample.
const GateCase kGateCases[] = {
    {2, 8, false, kGatePixels * 3, false},  // 18 MB of filtered rows
    {2, 16, false, kGatePixels * 3 + kGatePixels * 3, false},
    {6, 16, false, kGatePixels * 4 + kGatePixels * 4, false},
    {4, 8, false, kGatePixels * 4, true},  // 12 MB of filtered rows
    {0, 16, false, kGatePixels + kGatePixels, true},
    {3, 2, false, kGatePixels / 2, true},
    {6, 16, true, kGatePixels * 4 + kGatePixels * 4, false, kGatePixels * 8},
    // rows of 4-byte multiples, then samples
    {0, 1, true, 376 * std::size_t{kGateHeight}, false, 375 * std::size_t{kGateHeight}},
};

// What the gate is asked for a case's file: the picture, and the larger of
// what its load holds beside it and what its crop PNG's encoder holds.
std::size_t AskedFor(const GateCase& c, const std::vector<std::uint8_t>& file) {
  std::size_t load = c.samples;
  if (c.whole) {
    const std::size_t data = testsupport::FindChunk(file, "IDAT");
    load += FilteredPictureBytes(kGateWidth, kGateHeight, c.colourType, c.bitDepth, false) +
            (file.size() - (data + 8));
  }
  const std::size_t work = PngEncoderWorkBytes(
      kGateWidth, kGateHeight, static_cast<PngColourType>(c.colourType), c.bitDepth);
  return c.bytes + std::max(load, work);
}

std::vector<std::uint8_t> CutDeclaringMore(const GateCase& c) {
  PngLayout layout = LayoutOf({c.colourType, c.bitDepth, c.interlaced});
  std::vector<std::uint8_t> file = MakePng(layout, SomeSamples(layout));
  const std::size_t at = testsupport::FindChunk(file, "IHDR");
  testsupport::PutBigEndian32(file.data() + at + 8, kGateWidth);
  testsupport::PutBigEndian32(file.data() + at + 12, kGateHeight);
  testsupport::FixChunkCrc(file, at);
  const std::vector<std::uint8_t> rows(
      FilteredPictureBytes(kGateWidth, kGateHeight, c.colourType, c.bitDepth, c.interlaced));
  file = testsupport::WithPictureData(file, {testsupport::Deflated(rows, true, 1)});
  const std::size_t data = testsupport::FindChunk(file, "IDAT");
  file.resize(data + 8 + testsupport::BigEndian32(file.data() + data) - 4);
  return file;
}

TEST(PngReader, TheBudgetIsAskedFromTheHeaderBeforeAnyPixelIsRead) {
  testsupport::ScratchFolder folder;
  for (const GateCase& c : kGateCases) {
    const std::string what = "type " + std::to_string(c.colourType) + ", depth " +
                             std::to_string(c.bitDepth) + (c.interlaced ? ", interlaced" : "");
    const std::string path = folder / "ECRAN01.PNG";
    const std::vector<std::uint8_t> file = CutDeclaringMore(c);
    testsupport::WriteBytes(path, file);
    const std::size_t expected = AskedFor(c, file);
    const Picture before = DecodePng(GoodFile());
    Picture picture = before;
    std::optional<std::size_t> asked;
    EXPECT_FALSE(LoadPicture(path, picture, [&](std::size_t bytes) {
      asked = bytes;
      return false;
    })) << what;
    EXPECT_EQ(asked, expected) << what;
    EXPECT_EQ(picture.format(), before.format()) << what;
    ASSERT_EQ(picture.width(), before.width()) << what;
    for (std::int32_t y = 0; y < before.height(); ++y)
      for (std::int32_t x = 0; x < before.width(); ++x)
        ASSERT_EQ(ReadPixel(picture, x, y), ReadPixel(before, x, y)) << what;

    asked.reset();
    try {
      LoadPicture(path, picture, [&](std::size_t bytes) {
        asked = bytes;
        return true;
      });
      ADD_FAILURE() << what << ": loaded";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), messages::kStreamReadError) << what;
    }
    EXPECT_EQ(asked, expected) << what;
    EXPECT_TRUE(picture.empty()) << what;
  }
}

}  // namespace
}  // namespace pivex::engine
