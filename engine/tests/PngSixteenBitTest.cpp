// The crop file of a 16-bit PNG picture keeps every sample whole, low byte
// included, whichever way the crop is made, while the colours the program
// works with stay the high bytes.

#include <gtest/gtest.h>

#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/crop/Crop.h"
#include "engine/crop/CropFiles.h"
#include "engine/formats/png/PngReader.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/ShownPicture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

using testsupport::PngLayout;

constexpr std::uint32_t kWidth = 17, kHeight = 9;

// How the crop files are made.
enum class Way {
  FromWhole,      // from the picture still whole, as a series run does
  AppliedInside,  // the rectangle moved to the top-left corner first ("Resultat")
  ReachingPast,   // a rectangle reaching past the picture's right and bottom
};

struct SixteenCase {
  std::uint8_t colourType;
  bool interlaced;
  Way way;
};

// A sample's low byte, never its high byte, and different for each channel.
std::uint8_t LowOf(std::uint8_t high, unsigned channel) {
  return static_cast<std::uint8_t>(high ^ (0x5A + channel));
}

// Rows of 16-bit samples, big-endian, whose high bytes change from sample to
// sample and are never 0.
std::vector<std::uint8_t> Samples(const PngLayout& layout) {
  const unsigned channels = testsupport::PngChannels(layout.colourType);
  std::vector<std::uint8_t> samples;
  std::uint32_t state = 777;
  for (std::uint32_t i = 0; i < layout.width * layout.height * channels; ++i) {
    state = state * 1103515245u + 12345u;
    const auto high = static_cast<std::uint8_t>(1 + (state >> 16) % 255);
    samples.push_back(high);
    samples.push_back(LowOf(high, i % channels));
  }
  return samples;
}

// Sample `channel` of pixel (x, y), both bytes, of rows `width` pixels wide.
std::uint16_t At(const std::vector<std::uint8_t>& samples, std::uint32_t width, unsigned channels,
                 std::uint32_t x, std::uint32_t y, unsigned channel) {
  const std::size_t i = 2 * ((static_cast<std::size_t>(y) * width + x) * channels + channel);
  return static_cast<std::uint16_t>(samples[i] << 8 | samples[i + 1]);
}

class PngSixteenBit : public testing::TestWithParam<SixteenCase> {};

TEST_P(PngSixteenBit, TheCropFileKeepsEverySampleWhole) {
  const SixteenCase c = GetParam();
  PngLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.colourType = c.colourType;
  layout.bitDepth = 16;
  layout.interlaced = c.interlaced;
  const std::vector<std::uint8_t> source = Samples(layout);
  const unsigned channels = testsupport::PngChannels(c.colourType);

  ShownPicture shown;
  shown.Show(DecodePng(testsupport::MakePng(layout, source)));
  ASSERT_EQ(shown.bitmap.lowStride(), kWidth * channels);
  // The colours stay those of the high bytes.
  const std::uint8_t red = source[0], green = source[channels >= 3 ? 2 : 0],
                     blue = source[channels >= 3 ? 4 : 0];
  EXPECT_EQ(ReadPixel(shown.bitmap, 0, 0), red | green << 8 | blue << 16);

  testsupport::ScratchFolder folder;
  const std::string base = folder / "RgECRAN01";
  // Crop pixel (x, y) shows source pixel (x + left, y + top) where the
  // source holds it.
  const CropRect rect = c.way == Way::ReachingPast
                            ? CropRect{2, 1, static_cast<std::int32_t>(kWidth) + 3,
                                       static_cast<std::int32_t>(kHeight) + 2}
                            : CropRect{3, 2, 15, 8};
  if (c.way == Way::FromWhole) {
    ASSERT_TRUE(WritableFromWhole(shown.bitmap, rect));
    WriteAreaCropFiles(shown.bitmap, rect, base, nullptr);
  } else {
    ApplyCrop(shown, rect);
    WriteCropFiles(shown, base);
  }

  spng_ihdr ihdr{};
  const std::vector<std::uint8_t> crop =
      testsupport::PngSamples(testsupport::ReadBytes(base + ".png"), ihdr);
  const auto width = static_cast<std::uint32_t>(rect.right - rect.left);
  const auto height = static_cast<std::uint32_t>(rect.bottom - rect.top);
  ASSERT_EQ(ihdr.width, width);
  ASSERT_EQ(ihdr.height, height);
  ASSERT_EQ(ihdr.bit_depth, 16);
  ASSERT_EQ(ihdr.color_type, c.colourType);
  ASSERT_EQ(crop.size(), std::size_t{2} * width * height * channels);
  const auto left = static_cast<std::uint32_t>(rect.left);
  const auto top = static_cast<std::uint32_t>(rect.top);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (unsigned ch = 0; ch < channels; ++ch) {
        std::uint16_t expected = 0;  // past the picture
        if (x + left < kWidth && y + top < kHeight)
          expected = At(source, kWidth, channels, x + left, y + top, ch);
        else if (x < kWidth && y < kHeight)
          expected = At(source, kWidth, channels, x, y, ch);  // left as it was
        ASSERT_EQ(At(crop, width, channels, x, y, ch), expected)
            << "pixel " << x << "," << y << " channel " << ch;
      }
    }
  }
}

std::string CaseName(const testing::TestParamInfo<SixteenCase>& info) {
  static const char* const kWays[] = {"FromWhole", "AppliedInside", "ReachingPast"};
  return "type" + std::to_string(info.param.colourType) +
         (info.param.interlaced ? "_interlaced_" : "_plain_") +
         kWays[static_cast<int>(info.param.way)];
}

const SixteenCase kCases[] = {
    {0, false, Way::FromWhole},     {2, false, Way::FromWhole},     {4, false, Way::FromWhole},
    {6, false, Way::FromWhole},     {0, false, Way::AppliedInside}, {2, false, Way::AppliedInside},
    {4, false, Way::AppliedInside}, {6, false, Way::AppliedInside}, {0, false, Way::ReachingPast},
    {2, false, Way::ReachingPast},  {4, false, Way::ReachingPast},  {6, false, Way::ReachingPast},
    {0, true, Way::FromWhole},      {2, true, Way::AppliedInside},  {4, true, Way::ReachingPast},
    {6, true, Way::FromWhole},
};
INSTANTIATE_TEST_SUITE_P(Types, PngSixteenBit, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace pivex::engine
