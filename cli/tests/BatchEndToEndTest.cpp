// pivex-batch run as a program on series made in a temporary folder.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/tests/Spawn.h"
#include "engine/BmpReader.h"
#include "engine/BmpWriter.h"
#include "engine/Picture.h"
#include "engine/PixelRead.h"
#include "engine/tests/ScratchFolder.h"

namespace pivex::cli {
namespace {

namespace fs = std::filesystem;
using engine::filetest::ReadText;
using engine::filetest::ScratchFolder;
using engine::filetest::WriteText;
using test::ProgramRun;
using test::RunProgram;

// The marker colours, 0x00BBGGRR, and where they stand in every picture:
// HG (10, 5), HD (50, 6), BG (11, 30), BD (50, 30). The crop is columns 10 to
// 49 and rows 5 to 29.
constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kMagenta = 0xFF00FF;
struct Marker {
  std::int32_t x, y, colour;
};
constexpr Marker kMarkers[] = {{10, 5, kRed}, {50, 6, kGreen}, {11, 30, kBlue}, {50, 30, kMagenta}};

// A 60 x 40 picture, 24 or 8 bits, grey but for the markers.
engine::Picture MarkedPicture(std::uint16_t bitCount) {
  engine::PictureFormat format;
  format.bitCount = bitCount;
  if (bitCount == 8) {
    format.colourTable = {{128, 128, 128}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 0, 255}};
  }
  engine::Picture picture(format, 60, 40);
  for (std::int32_t y = 0; y < 40; ++y) {
    for (std::int32_t x = 0; x < 60; ++x) {
      if (bitCount == 8) {
        picture.row(y)[x] = 0;
      } else {
        std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * 3;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(100 + (x + y) % 50);
      }
    }
  }
  std::uint8_t index = 1;
  for (const Marker& m : kMarkers) {
    if (bitCount == 8) {
      picture.row(m.y)[m.x] = index++;
    } else {
      std::uint8_t* p = picture.row(m.y) + static_cast<std::size_t>(m.x) * 3;
      p[0] = static_cast<std::uint8_t>(m.colour >> 16);
      p[1] = static_cast<std::uint8_t>(m.colour >> 8);
      p[2] = static_cast<std::uint8_t>(m.colour);
    }
  }
  return picture;
}

class BatchTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }

  void WritePicture(const std::string& name, std::uint16_t bitCount) const {
    const engine::Picture picture = MarkedPicture(bitCount);
    std::vector<std::uint8_t> bytes;
    engine::EncodeBmp(picture, picture.width(), picture.height(), bytes);
    engine::filetest::WriteBytes(Path(name), bytes);
  }
  // ECRAN01.bmp (24 bits), ECRAN02.bmp (8 bits) and ecran05.BMP (24 bits).
  void WriteSeries() const {
    WritePicture("ECRAN01.bmp", 24);
    WritePicture("ECRAN02.bmp", 8);
    WritePicture("ecran05.BMP", 24);
  }

  // The line pivex-batch prints for a picture of the series.
  std::string Line(const std::string& picture, const std::string& number,
                   const std::string& rect = "(10, 5) - (50, 30), 40 x 25") const {
    return Path(picture) + " : rectangle " + rect + " -> " + Path("RgECRAN" + number + ".bmp") +
           " " + Path("RgECRAN" + number + ".jpg") + "\n";
  }

  std::set<std::string> Written() const {
    std::set<std::string> names;
    for (const std::string& name : folder_.Names()) {
      if (name.starts_with("Rg") || name == "Pivex.rtf") names.insert(name);
    }
    return names;
  }

  static ProgramRun Batch(const std::vector<std::string>& args, const std::string& folder = {}) {
    return RunProgram(PIVEX_BATCH, args, folder);
  }

  const ScratchFolder folder_;
  const std::string dir_ = folder_.path().string();
};

TEST_F(BatchTest, EveryWayOfGivingTheCornersCropsTheSeries) {
  WriteSeries();
  struct Case {
    std::vector<std::string> args;
    bool relative;  // the sample named from its own folder
    const char* rect;
  };
  const std::string kSample = "ECRAN01.bmp";
  const Case cases[] = {
      {{"--hg", "10,5", "--hd", "50,6", "--bg", "11,30", "--bd", "50,30"}, false, nullptr},
      {{"--quiet", "--bd-colour", "16711935", "--hg-colour=255", "--hd-colour", "65280",
        "--bg-colour", "16711680"},
       true,
       nullptr},
      // One corner of each edge is enough: the others, never learned, match nothing.
      {{"--hg", "10,5", "--bd", "50,30"}, false, nullptr},
      // A position outside the sample learns -1: the top-left search stops at
      // (0, 40), the first position outside the picture in its order.
      {{"--hg", "-3,7", "--hd", "50,6", "--bg", "11,30", "--bd", "50,30"},
       false,
       "(0, 6) - (50, 30), 50 x 24"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(c.relative ? "./" + kSample : Path(kSample));
    const ProgramRun run = Batch(args, c.relative ? dir_ : std::string());
    const std::string rect = c.rect ? c.rect : "(10, 5) - (50, 30), 40 x 25";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Line("ECRAN01.bmp", "01", rect) + Line("ECRAN02.bmp", "02", rect) +
                           Line("ecran05.BMP", "05", rect));
  }
  EXPECT_EQ(Written(), (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp",
                                              "RgECRAN02.jpg", "RgECRAN05.bmp", "RgECRAN05.jpg"}));
}

TEST_F(BatchTest, TheCropFilesHoldTheFramedPartInThePicturesFormat) {
  WriteSeries();
  const ProgramRun run = Batch(
      {"--hg", "10,5", "--hd", "50,6", "--bg", "11,30", "--bd", "50,30", Path("ECRAN02.bmp")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const auto& [number, bitCount] : {std::pair{"01", 24}, std::pair{"02", 8}}) {
    const engine::Picture crop = engine::LoadBmp(Path(std::string("RgECRAN") + number + ".bmp"));
    EXPECT_EQ(crop.format().bitCount, bitCount) << number;
    EXPECT_EQ(crop.width(), 40) << number;
    EXPECT_EQ(crop.height(), 25) << number;
    EXPECT_EQ(engine::ReadPixel(crop, 0, 0), kRed) << number;  // the top-left marker
  }
}

TEST_F(BatchTest, AFailureStopsTheRunWithItsMessageAndKeepsTheEarlierFiles) {
  WriteSeries();
  WriteText(Path("ECRAN03.bmp"), "pas une image\n");
  const ProgramRun run = Batch({"--hg", "10,5", "--bd", "50,30", Path("ECRAN01.bmp")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Image bitmap incorrecte.\n");
  EXPECT_EQ(run.out, Line("ECRAN01.bmp", "01") + Line("ECRAN02.bmp", "02"));
  EXPECT_EQ(Written(), (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp",
                                              "RgECRAN02.jpg"}));
}

TEST_F(BatchTest, ASampleThatCannotBeLoadedIsAFailure) {
  WriteSeries();
  WriteText(Path("TEXTE01.bmp"), "BM");
  struct Case {
    std::string sample;
    std::string err;
  };
  const Case cases[] = {
      {Path("ABSENT07.bmp"), "Impossible d'ouvrir le fichier " + Path("ABSENT07.bmp") + ".\n"},
      {dir_, "Impossible d'ouvrir le fichier " + dir_ + ".\n"},  // a folder
      {Path("TEXTE01.bmp"), "Erreur de lecture du flux.\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Batch({"--hg", "10,5", c.sample});
    EXPECT_EQ(run.exitCode, 1) << c.sample;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(Written().empty());
}

TEST_F(BatchTest, UsageErrorsExitWithTwoAndTouchNothing) {
  WriteSeries();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--hg", "10;5", Path("ECRAN01.bmp")}, {"--rtf", "-x"}}) {
    const ProgramRun run = Batch(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.starts_with("pivex-batch : ")) << run.err;
    EXPECT_NE(run.err.find("Usage : pivex-batch"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(Written().empty());
}

TEST_F(BatchTest, HelpAndVersion) {
  const ProgramRun help = Batch({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage : pivex-batch")) << help.out;
  EXPECT_NE(help.out.find("--hg-colour"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const ProgramRun version = Batch({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "pivex-batch " PIVEX_VERSION "\nVignolet d'Images\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(BatchTest, TheDocumentGathersTheCropsAfterTheRun) {
  WriteSeries();
  const ProgramRun run = Batch({"--rtf", "--hg", "10,5", "--bd", "50,30", Path("ECRAN01.bmp")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Line("ECRAN01.bmp", "01") + Line("ECRAN02.bmp", "02") +
                         Line("ecran05.BMP", "05") + "le fichier créé : " + Path("Pivex.rtf") +
                         "\n");
  const std::string text = ReadText(Path("Pivex.rtf"));
  EXPECT_TRUE(text.starts_with("{\\rtf")) << text.substr(0, 20);
  for (const char* number : {"01", "02", "05"}) {
    EXPECT_NE(text.find(std::string("RgECRAN") + number + ".jpg"), std::string::npos) << number;
  }

  // A sample whose series holds no picture: nothing to gather.
  WritePicture("AUTRE7.bmp", 24);
  const ProgramRun none = Batch({"--rtf", Path("AUTRE7.bmp")});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, " Pas de fichier fichiers Détourés trouvés \n");
}

// scripts/run.sh without a display: pivex-batch on the example series, with
// the marker positions of ECRAN01.bmp written in the script.
TEST(ExampleSeries, TheRunScriptCropsEveryPictureAtItsMarkers) {
  const ScratchFolder folder;
  const std::string build = folder.path().string();
  fs::create_directory(build + "/bin");
  fs::create_symlink(PIVEX_BATCH, build + "/bin/pivex-batch");
  const std::string series = build + "/bin/exemple";
  const ProgramRun made = RunProgram(PIVEX_EXAMPLE_SERIES, {series});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  const ProgramRun run =
      RunProgram("/bin/bash", {PIVEX_RUN_SCRIPT, build}, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* number : {"01", "02", "03", "04", "05"}) {
    const std::string base = series + "/RgECRAN" + number;
    EXPECT_NE(run.out.find(base + ".bmp " + base + ".jpg\n"), std::string::npos) << run.out;
    const engine::Picture source = engine::LoadBmp(series + "/ECRAN" + number + ".bmp");
    const engine::Picture crop = engine::LoadBmp(base + ".bmp");
    EXPECT_EQ(source.width(), 800);
    EXPECT_EQ(source.height(), 600);
    EXPECT_EQ(crop.format(), source.format()) << number;
    // The top-left marker opens the crop, which keeps most of the screen.
    EXPECT_EQ(engine::ReadPixel(crop, 0, 0), kRed) << number;
    EXPECT_GT(crop.width(), 450) << number;
    EXPECT_GT(crop.height(), 300) << number;
    EXPECT_LT(crop.width(), 600) << number;
    EXPECT_LT(crop.height(), 400) << number;
  }
  const ProgramRun readme = RunProgram("/bin/cat", {series + "/README.txt"});
  EXPECT_NE(readme.out.find("--hg 150,140 --hd 650,142 --bg 153,470 --bd 650,470"),
            std::string::npos)
      << readme.out;
}

}  // namespace
}  // namespace pivex::cli
