// A series of PNG screenshots, cropped as the same pictures in 24-bit BMP
// files are: the crop files in the sources' PNG formats, the same colours,
// and the same JPEG bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/formats/bmp/BmpReader.h"
#include "engine/formats/png/PngReader.h"
#include "engine/picture/PixelRead.h"
#include "engine/series/SeriesNaming.h"
#include "engine/series/SeriesRun.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

using testsupport::ScratchFolder;

constexpr testsupport::Colour kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000,
                              kMagenta = 0xFF00FF;

struct NullFront final : SeriesFront {
  void PictureFound(int, const std::string&) override {}
  void ShowName(const std::string&) override {}
  void ShowPicture() override {}
  void StepDone(const SeriesStep& step) override { done.push_back(step); }
  std::vector<SeriesStep> done;
};

// A screenshot with its four corner marks at a place of its own, in 8 bits
// a pixel: grey levels and the four marks in its table.
Picture Screenshot(int number) {
  const std::int32_t w = 40 + number * 3, h = 30 + number;
  return testsupport::MarkedPicture(
      8, w, h,
      [number](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>((x * 3 + y * 5 + number) % 252);
      },
      {{1 + number, 2, kRed},
       {w - 4, 3 + number, kGreen},
       {2, h - 5, kBlue},
       {w - 3 - number, h - 2, kMagenta}});
}

// The picture as a PNG file of the given colour type: palette 8 bits from
// its table, RGB 8 bits, or RGBA 16 bits with low bytes and alphas that
// carry no colour.
std::vector<std::uint8_t> AsPng(const Picture& picture, std::uint8_t colourType) {
  testsupport::PngLayout layout;
  layout.width = static_cast<std::uint32_t>(picture.width());
  layout.height = static_cast<std::uint32_t>(picture.height());
  layout.colourType = colourType;
  layout.bitDepth = colourType == 6 ? 16 : 8;
  std::vector<std::uint8_t> samples;
  if (colourType == 3) {
    for (const TableColour& c : picture.format().colourTable)
      layout.palette.push_back({c.red, c.green, c.blue});
    layout.paletteAlpha = {255, 7};
  }
  for (std::int32_t y = 0; y < picture.height(); ++y) {
    for (std::int32_t x = 0; x < picture.width(); ++x) {
      const auto colour = static_cast<std::uint32_t>(ReadPixel(picture, x, y));
      if (colourType == 3) {
        samples.push_back(picture.row(y)[x]);
        continue;
      }
      for (int channel = 0; channel < 3; ++channel) {
        samples.push_back(static_cast<std::uint8_t>(colour >> (8 * channel)));
        if (layout.bitDepth == 16) samples.push_back(static_cast<std::uint8_t>(x * 7 + channel));
      }
      if (colourType == 6) {
        samples.push_back(static_cast<std::uint8_t>(y * 11));
        samples.push_back(static_cast<std::uint8_t>(x));
      }
    }
  }
  return testsupport::MakePng(layout, samples);
}

// The same colours in a 24-bit BMP file.
std::vector<std::uint8_t> AsBmp24(const Picture& picture) {
  Picture copy(PictureFormat{}, picture.width(), picture.height());
  for (std::int32_t y = 0; y < picture.height(); ++y)
    ReadRowBgr(picture, y, picture.width(), copy.row(y));
  return testsupport::BmpFileBytes(copy);
}

// "<stem>0<number><extension>", built by appending.
std::string Name(const char* stem, int number, const char* extension) {
  std::string name(stem);
  name += '0';
  name += static_cast<char>('0' + number);
  name += extension;
  return name;
}

int RunFrom(const std::string& folder, const std::string& sample, NullFront& front) {
  SeriesNames names = SeriesNamesOf(folder + "/" + sample);
  CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kMagenta);
  ShownPicture shown;
  std::string current;
  return RunSeries(names, shown, fields, front, current, {});
}

TEST(SeriesRunPng, CropsAsTheSameBmpSeriesInTheSourcesFormats) {
  ScratchFolder png, bmp;
  // Names in several letter cases, as cameras and screenshot tools write them.
  const struct {
    int number;
    const char* pngName;
    std::uint8_t colourType;
  } pictures[] = {{1, "ECRAN01.png", 2}, {2, "ecran02.PNG", 3}, {4, "Ecran04.Png", 6}};
  for (const auto& p : pictures) {
    const Picture picture = Screenshot(p.number);
    testsupport::WriteBytes(png / p.pngName, AsPng(picture, p.colourType));
    testsupport::WriteBytes(bmp / Name("ECRAN", p.number, ".bmp"), AsBmp24(picture));
  }
  NullFront pngFront, bmpFront;
  ASSERT_EQ(RunFrom(png.path().string(), "ecran07.png", pngFront), 3);
  ASSERT_EQ(RunFrom(bmp.path().string(), "ecran07.bmp", bmpFront), 3);

  for (const auto& p : pictures) {
    SCOPED_TRACE(p.pngName);
    // The crop's PNG file: the source's colour type and depth, the colours
    // of the BMP crop.
    spng_ihdr ihdr{};
    testsupport::PngSamples(testsupport::ReadBytes(png / Name("RgECRAN", p.number, ".png")), ihdr);
    EXPECT_EQ(ihdr.color_type, p.colourType);
    EXPECT_EQ(ihdr.bit_depth, p.colourType == 6 ? 16 : 8);
    const Picture pngCrop = LoadPng(png / Name("RgECRAN", p.number, ".png"));
    const Picture bmpCrop = LoadBmp(bmp / Name("RgECRAN", p.number, ".bmp"));
    ASSERT_EQ(pngCrop.width(), bmpCrop.width());
    ASSERT_EQ(pngCrop.height(), bmpCrop.height());
    EXPECT_GT(pngCrop.width(), 10);
    for (std::int32_t y = 0; y < bmpCrop.height(); ++y)
      for (std::int32_t x = 0; x < bmpCrop.width(); ++x)
        ASSERT_EQ(ReadPixel(pngCrop, x, y), ReadPixel(bmpCrop, x, y)) << x << "," << y;
    // The JPEG file, byte for byte.
    EXPECT_EQ(testsupport::ReadBytes(png / Name("RgECRAN", p.number, ".jpg")),
              testsupport::ReadBytes(bmp / Name("RgECRAN", p.number, ".jpg")));
    EXPECT_FALSE(std::filesystem::exists(png / Name("RgECRAN", p.number, ".bmp")));
  }
  ASSERT_EQ(pngFront.done.size(), 3u);
  EXPECT_EQ(pngFront.done[0].bmpPath, png / "RgECRAN01.png");

  // The 16-bit crop holds the source's samples in its rectangle, low bytes
  // and alphas included.
  const SeriesStep& step = pngFront.done[2];
  ASSERT_EQ(step.number, 4);
  spng_ihdr sourceHeader{}, cropHeader{};
  const std::vector<std::uint8_t> source =
      testsupport::PngSamples(testsupport::ReadBytes(png / "Ecran04.Png"), sourceHeader);
  const std::vector<std::uint8_t> crop =
      testsupport::PngSamples(testsupport::ReadBytes(png / "RgECRAN04.png"), cropHeader);
  const std::size_t pixel = 8;  // four 16-bit samples
  ASSERT_EQ(cropHeader.width, static_cast<std::uint32_t>(step.rect.right - step.rect.left));
  ASSERT_EQ(cropHeader.height, static_cast<std::uint32_t>(step.rect.bottom - step.rect.top));
  for (std::uint32_t y = 0; y < cropHeader.height; ++y) {
    const auto from =
        source.begin() + static_cast<std::ptrdiff_t>((sourceHeader.width * (y + step.rect.top) +
                                                      static_cast<std::uint32_t>(step.rect.left)) *
                                                     pixel);
    const auto to = crop.begin() + static_cast<std::ptrdiff_t>(cropHeader.width * y * pixel);
    ASSERT_TRUE(std::equal(to, to + static_cast<std::ptrdiff_t>(cropHeader.width * pixel), from))
        << "row " << y;
  }
}

}  // namespace
}  // namespace pivex::engine
