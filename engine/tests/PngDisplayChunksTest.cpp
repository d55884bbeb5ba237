// The chunks of a PNG source that say how its pixels are shown (gamma,
// chromaticities, sRGB, colour profile, significant bits, background,
// density), and its transparency, come out in its crop file with the same
// data and in the places PNG gives them; texts, time and other chunks do
// not. Read back by the test's own chunk walk and by Pillow.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/formats/png/PngReader.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/picture/Picture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Spawn.h"

namespace pivex::engine {
namespace {

using testsupport::PngChunk;
using testsupport::PngLayout;

// PNG stores its integers with the high byte first, so the shifts go from 24 down to 0 whatever
// the byte order of the machine: 3780 becomes 0, 0, 0x0E, 0xC4.
std::vector<std::uint8_t> Be32(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t v : values)
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  return out;
}

std::vector<std::uint8_t> Be16(std::initializer_list<std::uint16_t> values) {
  std::vector<std::uint8_t> out;
  for (const std::uint16_t v : values)
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  return out;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Takes the first part by value, so the caller's vector stays as it was and a temporary is moved
// in.
std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A made-up profile: Pillow and the library take its bytes as they are.
std::vector<std::uint8_t> SomeProfile() {
  std::vector<std::uint8_t> profile(3000);
  std::uint32_t seed = 99;
  for (std::uint8_t& b : profile) {
    // The shift binds before the mask, so each byte is bits 24 to 27 of the seed, a value from 0
    // to 15. The fixed seed gives the same 3000 bytes on each call.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 24 & 0x0F);
  }
  return profile;
}

// These chunks are copied into kCases, so they must stay above it: globals of one file are
// initialised from top to bottom. gAMA holds the gamma times 100000, here 0.45455, about 1 / 2.2.
const PngChunk kGamma{"gAMA", Be32({45455})};
// White point, red, green and blue as x, y pairs times 100000: the white point is 0.3127, 0.3290.
const PngChunk kSrgbChromaticities{"cHRM",
                                   Be32({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})};
const PngChunk kSrgb{"sRGB", {1}};
// An iCCP chunk is a name, a nul, a compression method byte and a zlib stream. The length 9 is
// given because a string built from the literal alone would stop at the first nul: 7 letters, the
// nul and method 0.
const PngChunk kProfile{"iCCP", Joined(Bytes(std::string("Some P3\0\0", 9)),
                                       testsupport::Deflated(SomeProfile(), true))};
const PngChunk kDensity{"pHYs", Joined(Be32({3780, 3780}), {1})};  // 96 dots an inch
// Unit 0 means that the two numbers are just a ratio, 2 to 3, whereas unit 1 in kDensity means
// dots per metre.
const PngChunk kAspect{"pHYs", Joined(Be32({2, 3}), {0})};
// Chunks the crop leaves out.
const std::vector<PngChunk> kLeftOut = {
    {"tEXt", Bytes(std::string("Software\0ours", 13))},
    {"zTXt",
     Joined(Bytes(std::string("Comment\0\0", 9)), testsupport::Deflated(Bytes("a screen"), true))},
    {"tIME", {0x07, 0xEA, 1, 2, 3, 4, 5}},
    {"prVt", {1, 2, 3, 4}},
};

// One source picture and its display chunks, in two groups because PNG fixes which side of the
// palette a chunk stands on. Within a group they go into the file in the order listed.
struct ChunkCase {
  const char* name;
  PngLayout layout;
  std::vector<PngChunk> beforePalette;  // before PLTE, or IDAT without one
  std::vector<PngChunk> beforeData;     // after PLTE, before IDAT
};

PngLayout Layout(std::uint8_t colourType, std::uint8_t depth) {
  PngLayout layout;
  // Larger than the 8 x 4 crop in both directions, so the crop leaves out columns as well as rows.
  layout.width = 12;
  layout.height = 5;
  layout.colourType = colourType;
  layout.bitDepth = depth;
  if (colourType == 3)
    for (int i = 0; i < 16; ++i)
      layout.palette.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(i),
                                static_cast<std::uint8_t>(255 - i)});
  return layout;
}

// The data follows the colour type: tRNS is one alpha per palette entry (entries past the end of
// the list are opaque), or one grey or three colour samples of 16 bits even at lower depths. The
// types with alpha, 4 and 6, may not have a tRNS. bKGD is a palette index or 16-bit samples, and
// sBIT has a byte per channel. No case has both sRGB and iCCP, which PNG advises against.
const ChunkCase kCases[] = {
    {"Palette4",
     Layout(3, 4),
     {kGamma, kSrgbChromaticities, kSrgb, {"sBIT", {5, 6, 5}}},
     {{"tRNS", {0, 128, 255, 7}}, {"bKGD", {9}}, kDensity}},
    {"Rgb8WithAProfile",
     Layout(2, 8),
     {kGamma,
      {"cHRM", Be32({31270, 32900, 68000, 32000, 26500, 69000, 15000, 6000})},
      kProfile,
      {"sBIT", {8, 7, 6}}},
     {{"tRNS", Be16({0x11, 0x22, 0x33})}, {"bKGD", Be16({0x40, 0x50, 0x60})}, kAspect}},
    {"Rgb16", Layout(2, 16), {kGamma}, {{"tRNS", Be16({0x0102, 0x0304, 0x0506})}}},
    {"Grey8", Layout(0, 8), {kSrgb}, {{"tRNS", Be16({0x37})}, {"bKGD", Be16({0xC8})}}},
    {"Grey16",
     Layout(0, 16),
     {kGamma, {"sBIT", {12}}},
     {{"tRNS", Be16({0x0102})}, {"bKGD", Be16({0x1234})}, kDensity}},
    {"Grey2", Layout(0, 2), {kGamma}, {{"tRNS", Be16({2})}, {"bKGD", Be16({1})}}},
    {"GreyAlpha8", Layout(4, 8), {kGamma, {"sBIT", {6, 3}}}, {{"bKGD", Be16({0x80})}}},
    {"Rgba16",
     Layout(6, 16),
     {kProfile, {"sBIT", {16, 12, 10, 1}}},
     {{"bKGD", Be16({0xFFFF, 0, 0x8000})}, kDensity}},
};

// googletest finds this by the argument's type and prints the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const ChunkCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<std::uint8_t> SourceOf(const ChunkCase& c) {
  std::vector<std::uint8_t> samples(testsupport::PngRowBytes(c.layout) * c.layout.height);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>(i * 37 % (c.layout.colourType == 3 ? 16 : 256));
  // Two 4-bit indexes share a byte and all sixteen exist, so here a sample byte may take any
  // value.
  if (c.layout.colourType == 3 && c.layout.bitDepth == 4)
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 37);
  std::vector<std::uint8_t> file = testsupport::MakePng(c.layout, samples);
  std::vector<PngChunk> early = c.beforePalette;
  early.insert(early.end(), kLeftOut.begin(), kLeftOut.end());
  // The order of the two insertions matters when there is no palette: both groups then go in front
  // of IDAT, and the second lands between the first and the picture data.
  file = testsupport::WithChunksBefore(file, c.layout.palette.empty() ? "IDAT" : "PLTE", early);
  return testsupport::WithChunksBefore(file, "IDAT", c.beforeData);
}

// The crop file of the picture's top-left 8 x 4 pixels.
std::vector<std::uint8_t> CropOf(const std::vector<std::uint8_t>& source) {
  const Picture picture = DecodePng(source);
  std::vector<std::uint8_t> crop;
  EncodePng(picture, 8, 4, crop);
  return crop;
}

// Gives the first chunk of that type, or null if there is none. The pointer leads into the vector
// passed in, so that vector must outlive it.
const PngChunk* Find(const std::vector<PngChunk>& chunks, const std::string& type) {
  for (const PngChunk& chunk : chunks)
    if (chunk.type == type) return &chunk;
  return nullptr;
}

// A profile chunk's name and its profile inflated.
std::pair<std::string, std::vector<std::uint8_t>> ProfileOf(const PngChunk& chunk) {
  const auto nul = std::find(chunk.data.begin(), chunk.data.end(), 0);
  // Skips the nul and the method byte: with the name "Some P3" the nul is at 7 and the stream
  // starts at 9. The chunk must hold a nul and at least one byte of stream.
  const std::span<const std::uint8_t> stream(&*(nul + 2),
                                             static_cast<std::size_t>(chunk.data.end() - nul - 2));
  return {std::string(chunk.data.begin(), nul), testsupport::Inflated(stream)};
}

class DisplayChunks : public testing::TestWithParam<ChunkCase> {};

// Compares the chunks of source and crop in three passes: which types are present, what data they
// hold, and where they stand. The later passes can skip a type the case lacks, because the first
// has shown that the expected ones are there.
TEST_P(DisplayChunks, GoToTheCropWithTheirDataInTheirPlaces) {
  const std::vector<std::uint8_t> source = SourceOf(GetParam());
  const std::vector<PngChunk> from = testsupport::PngChunks(source);
  const std::vector<PngChunk> crop = testsupport::PngChunks(CropOf(source));

  std::set<std::string> kept = {"IHDR", "IDAT", "IEND"};
  if (!GetParam().layout.palette.empty()) kept.insert("PLTE");
  for (const auto& group : {GetParam().beforePalette, GetParam().beforeData})
    for (const PngChunk& chunk : group) kept.insert(chunk.type);
  std::set<std::string> types;
  for (const PngChunk& chunk : crop) types.insert(chunk.type);
  EXPECT_EQ(types, kept) << "texts, time and unknown chunks stay out, the others come";

  for (const PngChunk& chunk : crop) {
    // The header and picture data differ by right, as the crop has another size. PLTE is not
    // skipped, so the palette must come through unchanged.
    if (chunk.type == "IHDR" || chunk.type == "IDAT" || chunk.type == "IEND") continue;
    const PngChunk* original = Find(from, chunk.type);
    ASSERT_NE(original, nullptr) << chunk.type;
    // The profile is compared inflated, because the same bytes may be compressed into a different
    // stream.
    if (chunk.type == "iCCP")
      EXPECT_EQ(ProfileOf(chunk), ProfileOf(*original)) << "the profile's name and bytes";
    else
      EXPECT_EQ(chunk.data, original->data) << chunk.type;
  }

  // Where each goes: before the palette, after it, before the picture data.
  auto place = [&](const std::string& type) {
    for (std::size_t i = 0; i < crop.size(); ++i)
      if (crop[i].type == type) return static_cast<std::ptrdiff_t>(i);
    // Stands for an absent type. Both returns need the same type, as the lambda's return type is
    // deduced from them.
    return std::ptrdiff_t{-1};
  };
  const std::ptrdiff_t palette = place("PLTE"), data = place("IDAT");
  ASSERT_GT(data, 0);
  for (const char* type : {"gAMA", "cHRM", "sRGB", "iCCP", "sBIT"}) {
    if (place(type) < 0) continue;
    EXPECT_LT(place(type), data) << type;
    // Without a palette its place is -1, which no chunk could come before, so the comparison is
    // made only when there is one.
    if (palette >= 0) {
      EXPECT_LT(place(type), palette) << type;
    }
  }
  for (const char* type : {"tRNS", "bKGD", "pHYs"}) {
    if (place(type) < 0) continue;
    EXPECT_LT(place(type), data) << type;
    // PNG ties tRNS and bKGD to a place after the palette, but asks of pHYs only that it come
    // before the picture data.
    if (palette >= 0 && std::string(type) != "pHYs") {
      EXPECT_GT(place(type), palette) << type;
    }
  }
}

// googletest allows only letters, digits and underscores in such a suffix, so the names in kCases
// have no spaces.
std::string CaseName(const testing::TestParamInfo<ChunkCase>& param) {
  return param.param.name;
}
INSTANTIATE_TEST_SUITE_P(Sources, DisplayChunks, testing::ValuesIn(kCases), CaseName);

// What Pillow reads of the source and of its crop: gamma, chromaticities,
// sRGB, the profile, the density and the transparency the same, for every
// case at once.
TEST(DisplayChunksInPillow, TheCropReadsAsItsSource) {
  const testsupport::ScratchFolder folder;
  std::vector<std::string> paths;
  for (const ChunkCase& c : kCases) {
    const std::vector<std::uint8_t> source = SourceOf(c);
    // Source and crop are added in turn, so case i has its source at place 2 * i and its crop at 2
    // * i + 1; the comparison below relies on this.
    paths.push_back(folder / (std::string(c.name) + ".png"));
    testsupport::WriteBytes(paths.back(), source);
    paths.push_back(folder / (std::string(c.name) + "-crop.png"));
    testsupport::WriteBytes(paths.back(), CropOf(source));
  }
  const testsupport::ProgramRun run = testsupport::RunProgram("/usr/bin/python3", [&] {
    std::vector<std::string> args = {PIVEX_PILLOW_PNG_INFO};
    args.insert(args.end(), paths.begin(), paths.end());
    return args;
  }());
  // Exit code 77 means that Pillow is missing. It has to be tested before the check for 0, which
  // would turn the skip into a failure.
  if (run.exitCode == 77) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::map<std::size_t, std::vector<std::string>> read;  // by file: "key value" lines
  std::istringstream lines(run.out);
  std::size_t number = 0;
  std::string rest;
  while (lines >> number && std::getline(lines, rest)) read[number].push_back(rest);
  std::set<std::string> keys;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    // Without this check, two files of which nothing was read would count as equal.
    EXPECT_FALSE(read[2 * i].empty()) << kCases[i].name;
    EXPECT_EQ(read[2 * i + 1], read[2 * i]) << kCases[i].name;
    // Reading the number leaves the space after it in the line: " gamma 0.45455" has its next
    // space at 6, so the 5 letters from place 1 give "gamma".
    for (const std::string& line : read[2 * i]) keys.insert(line.substr(1, line.find(' ', 1) - 1));
  }
  // Pillow 9.4 does not read the background; every other chunk it reads.
  const std::set<std::string> expected = {"gamma", "chromaticity", "srgb",        "icc_profile",
                                          "dpi",   "aspect",       "transparency"};
  // std::includes needs both ranges sorted, which a std::set provides. Further keys are allowed; a
  // missing one means that the comparison above never covered that chunk.
  EXPECT_TRUE(std::includes(keys.begin(), keys.end(), expected.begin(), expected.end())) << run.out;
}

}  // namespace
}  // namespace pivex::engine
