#include "engine/formats/PictureFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/picture/Picture.h"

namespace pivex::engine {
namespace {

// A name is of the format whose extension it ends in, in any letter case;
// any other name is read as BMP.
TEST(PictureFile, FormatOfANameIsTheFormatItsExtensionNames) {
  const struct {
    std::string_view name;
    std::string_view extension;
  } cases[] = {
      {"/d/ECRAN01.png", ".png"},
      {"ECRAN01.PNG", ".png"},
      {"e.pNg", ".png"},
      {"/d/ECRAN01.bmp", ".bmp"},
      {"ECRAN01.BMP", ".bmp"},
      {"e.jpg", ".bmp"},
      {"png", ".bmp"},
      {"", ".bmp"},
      {"e.png.bmp", ".bmp"},
      {"e.bmp.png", ".png"},
      {"ECRANxx.PNG", ".png"},
      {"/d.png/e", ".bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatOfName(c.name).extension, c.extension) << c.name;
}

// A picture keeps the format it was read from: its crop file is of that
// format, and only the PNG one is made ahead.
TEST(PictureFile, FormatOfAPictureIsTheOneItWasReadFrom) {
  PictureFormat png;
  png.png.present = true;
  png.png.colourType = PngColourType::Rgb;
  const Picture fromPng(png, 2, 2);
  const Picture fromBmp(PictureFormat{}, 2, 2);
  EXPECT_STREQ(CropExtension(fromPng), ".png");
  EXPECT_STREQ(CropExtension(fromBmp), ".bmp");
  EXPECT_TRUE(CropMadeAhead(fromPng));
  EXPECT_FALSE(CropMadeAhead(fromBmp));
  EXPECT_EQ(&FormatOf(fromPng), &FormatOfName("x.png"));
  EXPECT_EQ(&FormatOf(fromBmp), &FormatOfName("x.bmp"));
}

// What every row must hold: the series' patterns take their extension as
// three capitals after the dot ("ECRANxx.BMP"), each format holds the
// pictures read from it, and a crop encoder refuses an area outside the
// picture before it hands on any byte.
TEST(PictureFile, EveryRowKeepsToWhatTheRestOfTheProgramTakes) {
  ASSERT_GE(kPictureFileFormats.size(), 2u);
  EXPECT_STREQ(kPictureFileFormats.front().extension, ".bmp");
  for (const PictureFileFormat& format : kPictureFileFormats) {
    SCOPED_TRACE(format.extension);
    ASSERT_EQ(std::strlen(format.extension), 4u);
    EXPECT_EQ(format.extension[0], '.');
    for (int i = 1; i < 4; ++i)
      EXPECT_TRUE(format.extension[i] >= 'a' && format.extension[i] <= 'z');
    EXPECT_EQ(&FormatOfName(std::string("ECRAN01") + format.extension), &format);
    EXPECT_EQ(format.cropExtension[0], '.');
    EXPECT_NE(format.load, nullptr);

    PictureFormat pictureFormat;
    pictureFormat.png.present = std::string_view(format.extension) == ".png";
    const Picture picture(pictureFormat, 4, 3);
    EXPECT_EQ(&FormatOf(picture), &format);
    bool written = false;
    try {
      format.cropEncoder(
          picture, PixelArea{1, 0, 4, 3})([&](std::span<const std::uint8_t>) { written = true; });
      ADD_FAILURE() << "an area past the picture was encoded";
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), messages::kSystemResources);
    }
    EXPECT_FALSE(written);
  }
}

}  // namespace
}  // namespace pivex::engine
