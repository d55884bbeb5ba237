// The PNG reader and writer against the PNG conformance pictures, whose
// colours Qt's own PNG decoder gives: each picture is read and its crop
// written as a one-picture series does, and both are checked pixel by pixel.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRgba64>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/crop/CropFiles.h"
#include "engine/formats/png/PngReader.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/ShownPicture.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

const std::filesystem::path kSuite = std::filesystem::path(PIVEX_TEST_DATA) / "pngsuite";

std::vector<std::string> SuiteFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kSuite))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A pixel's colour as Qt decodes it, each channel by its high byte.
std::int32_t QtColour(const QImage& image, int x, int y) {
  const QRgba64 c = image.pixelColor(x, y).rgba64();
  return static_cast<std::int32_t>((c.red() >> 8) | (c.green() >> 8) << 8 | (c.blue() >> 8) << 16);
}

QImage QtImage(const std::string& path) {
  QImage image(QString::fromStdString(path));
  return image.convertToFormat(QImage::Format_RGBA64);
}

// The colour type and depth a PNG file's header declares.
std::pair<int, int> TypeAndDepth(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(path);
  if (bytes.size() < 26) return {-1, -1};
  return {bytes[25], bytes[24]};
}

class PngSuite : public testing::TestWithParam<std::string> {};

TEST_P(PngSuite, ReadsQtsColoursAndCropsInItsOwnFormat) {
  const std::string source = (kSuite / GetParam()).string();
  const QImage reference = QtImage(source);
  ASSERT_FALSE(reference.isNull());
  ShownPicture shown;
  shown.Show(LoadPng(source));
  ASSERT_EQ(shown.bitmap.width(), reference.width());
  ASSERT_EQ(shown.bitmap.height(), reference.height());
  for (int y = 0; y < reference.height(); ++y)
    for (int x = 0; x < reference.width(); ++x)
      ASSERT_EQ(ReadPixel(shown.bitmap, x, y), QtColour(reference, x, y)) << x << "," << y;

  // The crop of a series with that one picture: its top-left part.
  testsupport::ScratchFolder folder;
  const std::string base = folder / "RgBASN01";
  shown.width = reference.width() - 3;
  shown.height = reference.height() - 5;
  WriteCropFiles(shown, base);
  const QImage crop = QtImage(base + ".png");
  ASSERT_EQ(crop.width(), shown.width);
  ASSERT_EQ(crop.height(), shown.height);
  for (int y = 0; y < crop.height(); ++y)
    for (int x = 0; x < crop.width(); ++x)
      ASSERT_EQ(QtColour(crop, x, y), QtColour(reference, x, y)) << x << "," << y;
  EXPECT_EQ(TypeAndDepth(base + ".png"), TypeAndDepth(source));
  EXPECT_FALSE(testsupport::ReadBytes(base + ".jpg").empty());
  // A 16-bit picture's crop keeps its samples whole: Qt reads both files'
  // channels in 16 bits and finds them equal.
  if (TypeAndDepth(source).second == 16) {
    for (int y = 0; y < crop.height(); ++y)
      for (int x = 0; x < crop.width(); ++x)
        ASSERT_EQ(crop.pixelColor(x, y).rgba64(), reference.pixelColor(x, y).rgba64())
            << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuite, testing::ValuesIn(SuiteFiles()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.param.substr(0, param.param.size() - 4);
                         });

}  // namespace
}  // namespace pivex::engine
