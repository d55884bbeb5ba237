/*
 * Runs whole picture series through RunSeries in a scratch folder and checks the crop files on
 * disk, the calls the front received, the crop left on show and the last file name built. The
 * fixture holds the state a run works on, namely folder, corner texts, shown picture, front and
 * scratch name, and its helpers write the input pictures, start a run and list the results. A test
 * writes its pictures first, runs, then reads that state. The pictures carry four coloured markers
 * at chosen places, so the expected crop rectangle follows directly from the layout a test picks.
 */
#include "engine/series/SeriesRun.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Failure.h"
#include "engine/formats/bmp/BmpReader.h"
#include "engine/formats/bmp/BmpWriter.h"
#include "engine/picture/PixelRead.h"
#include "engine/series/SeriesNaming.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::WriteText;

// The four marker colours, 0x00BBGGRR: red, green, blue, magenta.
constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kGreen = 0x00FF00;
constexpr std::int32_t kBlue = 0xFF0000;
constexpr std::int32_t kMagenta = 0xFF00FF;

struct Marker {
  std::int32_t x;
  std::int32_t y;
};

// Where the four markers of a test picture stand: HG, HD, BG, BD.
struct Layout {
  Marker hg, hd, bg, bd;
};

// Pairs the places with the colours the fixture's corner texts are learned from: hg red, hd green,
// bg blue, bd magenta. Both must keep this order, or the run would look for the wrong colour at a
// corner.
std::vector<testsupport::Mark> Marks(const Layout& layout) {
  return {{layout.hg.x, layout.hg.y, kRed},
          {layout.hd.x, layout.hd.y, kGreen},
          {layout.bg.x, layout.bg.y, kBlue},
          {layout.bd.x, layout.bd.y, kMagenta}};
}

// A 24-bit picture whose pixels all differ from one another and from the
// markers (red 100 everywhere), with the four markers set.
Picture MarkedPicture(std::int32_t width, std::int32_t height, const Layout& layout) {
  return testsupport::MarkedPicture(
      24, width, height,
      [](std::int32_t x, std::int32_t y) {
        // The low byte is red, as in the marker constants. Markers have red 0 or 255, so a
        // background pixel with red 100 can't be taken for one. The factors 3 and 5 are odd, so
        // the blue and green bytes repeat only after 256 columns or rows, and a crop shifted by
        // one pixel shows up in a comparison.
        return static_cast<std::uint32_t>((x * 3) & 0xFF) << 16 |
               static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 | 100u;
      },
      Marks(layout));
}

// The same picture with 8 bits a pixel: a grey ramp and the four markers.
Picture MarkedPalettePicture(std::int32_t width, std::int32_t height, const Layout& layout) {
  // The modulo keeps the values in 0 to 251, which leaves four of the 256 table entries for the
  // markers. In a 40 by 30 picture the largest value is 39 + 7 * 29 = 242, so the ramp doesn't
  // wrap there.
  return testsupport::MarkedPicture(
      8, width, height,
      [](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>((x + 7 * y) % 252); },
      Marks(layout));
}

// The left and top markers lie inside the crop, the right and bottom ones just outside it. The
// crop is therefore 30 - 5 = 25 wide and 20 - 4 = 16 high, and its pixel (0,0) is the red marker
// at (5,4).
constexpr Layout kLayout{{5, 4}, {30, 4}, {5, 20}, {30, 20}};
constexpr CropRect kLayoutRect{5, 4, 30, 20};

// Keeps the calls in the order they came, so tests can tell how far a run got before it failed.
// The records add up over several runs; a test that runs again and checks them must first assign
// an empty front.
struct RecordingFront final : SeriesFront {
  void SeriesCounted(int count) override { counted.push_back(count); }
  void PictureFound(int number, const std::string& path) override {
    found.emplace_back(number, path);
  }
  void ShowName(const std::string& fileName) override { names.push_back(fileName); }
  void ShowPicture() override { ++pictures; }
  void StepDone(const SeriesStep& step) override { steps.push_back(step); }
  std::vector<int> counted;
  std::vector<std::pair<int, std::string>> found;
  std::vector<std::string> names;
  int pictures = 0;
  std::vector<SeriesStep> steps;
};

// Each case runs on one thread and with the helper thread.
class SeriesRunTest : public ::testing::TestWithParam<int> {
 protected:
  // The corner texts must be learned before a run, since they carry the colours that the markers
  // are matched against.
  void SetUp() override { fields_ = testsupport::LearnedCorners(kRed, kGreen, kBlue, kMagenta); }

  std::string Path(const std::string& name) const { return folder_ / name; }

  // Writes the full picture under exactly the given spelling, replacing a file of that name, which
  // lets a test change a picture between two runs.
  void WritePicture(const std::string& name, const Picture& picture) const {
    std::vector<std::uint8_t> bytes;
    EncodeBmp(picture, picture.width(), picture.height(), bytes);
    testsupport::WriteBytes(Path(name), bytes);
  }
  // The crop files in the folder.
  std::set<std::string> CropFiles() const {
    std::set<std::string> names;
    for (const std::string& name : folder_.Names()) {
      // The comparison respects letter case, so input pictures such as ECRAN01.bmp stay out. The
      // set makes the result independent of the order in which the folder lists its files.
      if (name.starts_with("Rg")) names.insert(name);
    }
    return names;
  }

  // Runs the series from its prefix alone, with no sample file, so the choice among case variants
  // rests on byte order. Only the thread count is set; the other settings keep their defaults.
  int Run(const std::string& prefix = "ECRAN") {
    const SeriesNames names{dir_, ReadPattern(prefix), WritePattern(prefix)};
    return RunSeries(names, shown_, fields_, front_, currentFilePath_, {GetParam()});
  }
  // A run of the series of a sample in the folder, with the front's settings.
  int RunFrom(const std::string& sample, const SeriesSettings& settings) {
    // The fourth member is the sample's full path as spelled on disk, which gives that file
    // precedence over its case variants.
    const SeriesNames names{dir_, ReadPattern("ECRAN"), WritePattern("ECRAN"), Path(sample)};
    return RunSeries(names, shown_, fields_, front_, currentFilePath_, settings);
  }

  // folder_ must stay declared before dir_: members are initialised in declaration order, and dir_
  // is built from the folder's path.
  const testsupport::ScratchFolder folder_;
  const std::string dir_ = folder_.path().string();
  ShownPicture shown_;
  CornerTexts fields_;
  RecordingFront front_;
  std::string currentFilePath_;
};

// Only two-digit numbers from 01 to 99 count. The near misses around them check that a missing
// digit, an extra digit, the number 00, another prefix or a folder with a fitting name adds
// nothing to the count of 3.
TEST_P(SeriesRunTest, ProcessesTheNumbersWhoseFileExistsAndSkipsTheRest) {
  const Picture picture = MarkedPicture(40, 30, kLayout);
  WritePicture("ECRAN01.bmp", picture);
  WritePicture("ECRAN02.bmp", picture);
  WritePicture("ECRAN05.bmp", picture);
  WritePicture("ECRAN9.bmp", picture);        // never looked for
  WritePicture("ECRAN00.bmp", picture);       // never looked for
  WritePicture("ECRAN100.bmp", picture);      // never looked for
  fs::create_directory(Path("ECRAN03.bmp"));  // a folder is no picture
  WritePicture("OTHER04.bmp", picture);

  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(front_.names, (std::vector<std::string>{"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN05.bmp"}));
  EXPECT_EQ(front_.pictures, 3);
  ASSERT_EQ(front_.steps.size(), 3u);
  const int numbers[] = {1, 2, 5};
  for (std::size_t i = 0; i < 3; ++i) {
    const SeriesStep& step = front_.steps[i];
    const std::string number = NumberText(numbers[i]);
    EXPECT_EQ(step.number, numbers[i]);
    EXPECT_EQ(step.picturePath, Path("ECRAN" + number + ".bmp"));
    EXPECT_EQ(step.rect, kLayoutRect);
    EXPECT_EQ(step.bmpPath, Path("RgECRAN" + number + ".bmp"));
    EXPECT_EQ(step.jpgPath, Path("RgECRAN" + number + ".jpg"));
  }
  EXPECT_EQ(CropFiles(),
            (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp",
                                   "RgECRAN02.jpg", "RgECRAN05.bmp", "RgECRAN05.jpg"}));
  // No file 99: the name built last is the read name of 99.
  EXPECT_EQ(currentFilePath_, Path("ECRAN99.bmp"));
}

TEST_P(SeriesRunTest, TheCropFilesHoldTheCropRectangleInThePicturesOwnFormat) {
  const Picture colour = MarkedPicture(40, 30, kLayout);
  const Picture palette = MarkedPalettePicture(40, 30, kLayout);
  WritePicture("ECRAN01.bmp", colour);
  WritePicture("ECRAN99.bmp", palette);

  EXPECT_EQ(Run(), 2);
  // File 99 exists: the name built last is its crop base name.
  EXPECT_EQ(currentFilePath_, Path("RgECRAN99"));
  // The shown area is the last crop.
  EXPECT_EQ(shown_.width, 25);
  EXPECT_EQ(shown_.height, 16);

  const std::pair<const char*, const Picture*> crops[] = {{"RgECRAN01", &colour},
                                                          {"RgECRAN99", &palette}};
  for (const auto& [base, source] : crops) {
    const Picture crop = LoadBmp(Path(std::string(base) + ".bmp"));
    EXPECT_EQ(crop.format().bitCount, source->format().bitCount) << base;
    ASSERT_EQ(crop.width(), 25) << base;
    ASSERT_EQ(crop.height(), 16) << base;
    for (std::int32_t y = 0; y < crop.height(); ++y) {
      for (std::int32_t x = 0; x < crop.width(); ++x) {
        // The offsets are the crop's left and top edges, so crop pixel (0,0) must equal source
        // pixel (5,4).
        ASSERT_EQ(ReadPixel(crop, x, y), ReadPixel(*source, x + 5, y + 4))
            << base << " at " << x << "," << y;
      }
    }
    const std::string jpeg = ReadText(Path(std::string(base) + ".jpg"));
    ASSERT_GE(jpeg.size(), 2u) << base;
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8") << base;
  }
}

// The front is shown the name built from the upper-case pattern, while the step holds the path as
// found on disk; the crop files are named from the pattern as well. Capitals sort before small
// letters, so ECRAN08.Bmp comes ahead of Ecran08.bmp and ecran08.bmp. The variants can only exist
// side by side on a file system that tells letter case apart.
TEST_P(SeriesRunTest, FindsTheFilesWhateverTheCaseOfTheirNamesOnDisk) {
  // Two variants of 08 with different markers: the first in byte order wins.
  const Layout other{{1, 1}, {10, 1}, {1, 10}, {10, 10}};
  WritePicture("ecran07.BMP", MarkedPicture(40, 30, kLayout));
  WritePicture("Ecran08.bmp", MarkedPicture(40, 30, kLayout));
  WritePicture("ECRAN08.Bmp", MarkedPicture(40, 30, other));
  WritePicture("ecran08.bmp", MarkedPicture(40, 30, kLayout));

  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(front_.names, (std::vector<std::string>{"ECRAN07.bmp", "ECRAN08.bmp"}));
  ASSERT_EQ(front_.steps.size(), 2u);
  EXPECT_EQ(front_.steps[0].picturePath, Path("ecran07.BMP"));
  EXPECT_EQ(front_.steps[1].picturePath, Path("ECRAN08.Bmp"));
  EXPECT_EQ(front_.steps[1].rect, (CropRect{1, 1, 10, 10}));
  EXPECT_EQ(front_.steps[1].bmpPath, Path("RgECRAN08.bmp"));
}

TEST_P(SeriesRunTest, AnAccentedPrefixFindsItsSmallLetterSpelling) {
  WritePicture("écran01.bmp", MarkedPicture(40, 30, kLayout));
  WritePicture("ecran02.bmp", MarkedPicture(40, 30, kLayout));  // no accent: another series

  EXPECT_EQ(Run(UpperCase("écran")), 1);
  EXPECT_EQ(front_.names, std::vector<std::string>{"ÉCRAN01.bmp"});
  EXPECT_EQ(CropFiles(), (std::set<std::string>{"RgÉCRAN01.bmp", "RgÉCRAN01.jpg"}));
}

// The name of 03 is shown before its load fails, so there are three names but two finished steps.
// 04 is a good picture that must leave no crop files, because the run ends at the failure.
TEST_P(SeriesRunTest, APictureThatFailsToLoadStopsTheRunAndKeepsTheEarlierFiles) {
  WritePicture("ECRAN01.bmp", MarkedPicture(40, 30, kLayout));
  WritePicture("ECRAN02.bmp", MarkedPicture(40, 30, {{2, 3}, {12, 3}, {2, 9}, {12, 9}}));
  WriteText(Path("ECRAN03.bmp"), "Ceci n'est pas une image.\n");
  WritePicture("ECRAN04.bmp", MarkedPicture(40, 30, kLayout));

  try {
    Run();
    FAIL() << "the run went through a text file";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Image bitmap incorrecte");
  }
  EXPECT_EQ(front_.names.back(), "ECRAN03.bmp");
  EXPECT_EQ(front_.steps.size(), 2u);
  EXPECT_EQ(CropFiles(), (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp",
                                                "RgECRAN02.jpg"}));
  EXPECT_EQ(currentFilePath_, Path("ECRAN03.bmp"));
  // The shown picture is still the crop of 02.
  EXPECT_EQ(shown_.width, 10);
  EXPECT_EQ(shown_.height, 6);
  EXPECT_EQ(shown_.bitmap.width(), 40);
  EXPECT_EQ(ReadPixel(shown_.bitmap, 0, 0), kRed);
}

// A file of zero bytes isn't a failure, unlike one with wrong content: it counts as a picture,
// gives crop files of zero bytes, and the run goes on to 02.
TEST_P(SeriesRunTest, AnEmptyFileGivesTwoEmptyCropFiles) {
  WriteText(Path("ECRAN01.bmp"), "");
  WritePicture("ECRAN02.bmp", MarkedPicture(40, 30, kLayout));

  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(fs::file_size(Path("RgECRAN01.bmp")), 0u);
  EXPECT_EQ(fs::file_size(Path("RgECRAN01.jpg")), 0u);
  EXPECT_GT(fs::file_size(Path("RgECRAN02.bmp")), 0u);
  EXPECT_GT(fs::file_size(Path("RgECRAN02.jpg")), 0u);
}

// The count stays 1 on the second run although RgECRAN01.bmp is now in the folder, because crop
// files don't fit the read pattern. The moved markers change the width from 25 to 10 - 1 = 9,
// which shows that the file comes from the new run.
TEST_P(SeriesRunTest, ASecondRunReplacesTheCropFiles) {
  WritePicture("ECRAN01.bmp", MarkedPicture(40, 30, kLayout));
  WriteText(Path("RgECRAN01.jpg"), std::string(100000, 'x'));  // left by some earlier run
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(LoadBmp(Path("RgECRAN01.bmp")).width(), 25);
  EXPECT_EQ(ReadText(Path("RgECRAN01.jpg")).substr(0, 2), "\xFF\xD8");

  WritePicture("ECRAN01.bmp", MarkedPicture(40, 30, {{1, 1}, {10, 1}, {1, 10}, {10, 10}}));
  EXPECT_EQ(Run(), 1);
  const Picture crop = LoadBmp(Path("RgECRAN01.bmp"));
  EXPECT_EQ(crop.width(), 9);
  EXPECT_EQ(crop.height(), 9);
}

TEST_P(SeriesRunTest, ANegativeCropWidthStopsTheRunBeforeItsFiles) {
  // 01 lacks both left markers: its left edge is the far right of the area.
  Picture noLeft = MarkedPicture(40, 30, kLayout);
  // Byte 2 of a 24-bit pixel is its red. Setting it to 100 turns the red marker at (5,4) into a
  // dark red and adds red to the blue marker at (5,20), so neither matches its colour any more.
  noLeft.row(4)[5 * 3 + 2] = 100;
  noLeft.row(20)[5 * 3 + 2] = 100;
  WritePicture("ECRAN01.bmp", noLeft);
  WritePicture("ECRAN02.bmp", MarkedPicture(40, 30, kLayout));

  EXPECT_THROW(Run(), Failure);
  EXPECT_TRUE(CropFiles().empty());
  // The crop base name was already built when the run failed, so the failure falls between naming
  // the crop and writing its files.
  EXPECT_EQ(currentFilePath_, Path("RgECRAN01"));
}

TEST_P(SeriesRunTest, NoPictureLeavesEverythingButTheScratchName) {
  WritePicture("AUTRE01.bmp", MarkedPicture(40, 30, kLayout));
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(front_.names.empty());
  EXPECT_EQ(front_.pictures, 0);
  // With no picture to search for markers, the corner text still has the value it had before the
  // run.
  EXPECT_EQ(fields_.X(Corner::HG), "XHG");
  EXPECT_EQ(currentFilePath_, Path("ECRAN99.bmp"));
}

// Googletest appends this text to the test names, so it must be unique for each parameter and hold
// only letters, digits or underscores.
std::string ThreadsName(const ::testing::TestParamInfo<int>& param) {
  return param.param == 1 ? "OneThread" : "HelperThread";
}

// Tests defined below this line also run with both values, since googletest expands the suite when
// it starts, not here.
INSTANTIATE_TEST_SUITE_P(Threads, SeriesRunTest, ::testing::Values(1, 2), ThreadsName);
// PictureFound gets the path as spelled on disk, ShowName the name built from the pattern: for
// number 2 these are ecran02.BMP and ECRAN02.bmp.
TEST_P(SeriesRunTest, TheFrontIsToldTheCountThenEachPictureAsSpelledOnDisk) {
  WritePicture("ECRAN01.bmp", MarkedPicture(40, 30, kLayout));
  WritePicture("ecran02.BMP", MarkedPicture(40, 30, kLayout));
  WritePicture("ECRAN05.bmp", MarkedPicture(40, 30, kLayout));
  const int threads = GetParam();
  {
    EXPECT_EQ(RunFrom("ECRAN01.bmp", {threads, false}), 3);
    EXPECT_EQ(front_.counted, std::vector<int>{3});
    EXPECT_EQ(front_.found,
              (std::vector<std::pair<int, std::string>>{
                  {1, Path("ECRAN01.bmp")}, {2, Path("ecran02.BMP")}, {5, Path("ECRAN05.bmp")}}));
    EXPECT_EQ(front_.names,
              (std::vector<std::string>{"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN05.bmp"}));
  }
}

// The sample ecran07.bmp is last in byte order and competes with ECRAN07.bmp, the pattern's own
// spelling, yet it must win. Its markers differ from those of the other variants, so the rectangle
// proves which file was really loaded.
TEST_P(SeriesRunTest, TheSamplesOwnFileWinsOverItsCaseVariants) {
  const Layout other{{1, 1}, {10, 1}, {1, 10}, {10, 10}};
  WritePicture("ECRAN07.BMP", MarkedPicture(40, 30, other));
  WritePicture("ECRAN07.bmp", MarkedPicture(40, 30, other));
  WritePicture("ecran07.bmp", MarkedPicture(40, 30, kLayout));
  WritePicture("ECRAN08.BMP", MarkedPicture(40, 30, other));
  WritePicture("ecran08.bmp", MarkedPicture(40, 30, kLayout));
  const int threads = GetParam();
  {
    EXPECT_EQ(RunFrom("ecran07.bmp", {threads, false}), 2);
    ASSERT_EQ(front_.steps.size(), 2u);
    EXPECT_EQ(front_.steps[0].picturePath, Path("ecran07.bmp"));
    EXPECT_EQ(front_.steps[0].rect, kLayoutRect);
    // Another number keeps the first variant in byte order.
    EXPECT_EQ(front_.steps[1].picturePath, Path("ECRAN08.BMP"));
    EXPECT_EQ(front_.steps[1].rect, (CropRect{1, 1, 10, 10}));
  }
}

TEST_P(SeriesRunTest, ADryRunWritesNothingAndFailsWhereTheRunWould) {
  Picture noLeft = MarkedPicture(40, 30, kLayout);  // a negative crop width
  noLeft.row(4)[5 * 3 + 2] = 100;
  noLeft.row(20)[5 * 3 + 2] = 100;
  WritePicture("ECRAN01.bmp", MarkedPicture(40, 30, kLayout));
  WritePicture("ECRAN02.bmp", MarkedPicture(40, 30, {{2, 3}, {12, 3}, {2, 9}, {12, 9}}));
  WritePicture("ECRAN04.bmp", noLeft);
  // The dry runs come before the real one, because the check for an empty crop list would fail
  // once files had been written. They still report the steps of 01 and 02, including the crop
  // paths that a real run would use.
  for (const int threads : {0, GetParam()}) {
    SCOPED_TRACE(threads);
    front_ = {};
    EXPECT_THROW(RunFrom("ECRAN01.bmp", {threads, true}), Failure);
    EXPECT_EQ(front_.counted, std::vector<int>{3});
    ASSERT_EQ(front_.steps.size(), 2u);
    EXPECT_EQ(front_.steps[0].rect, kLayoutRect);
    EXPECT_EQ(front_.steps[1].rect, (CropRect{2, 3, 12, 9}));
    EXPECT_EQ(front_.steps[1].bmpPath, Path("RgECRAN02.bmp"));
    EXPECT_EQ(front_.names.back(), "ECRAN04.bmp");
    EXPECT_TRUE(CropFiles().empty());
  }
  // The real run fails at the same picture, with the files before it.
  front_ = {};
  EXPECT_THROW(RunFrom("ECRAN01.bmp", {1, false}), Failure);
  EXPECT_EQ(front_.steps.size(), 2u);
  // Two pictures finished before the failure at 04, with a BMP and a JPEG file each.
  EXPECT_EQ(CropFiles().size(), 4u);
}

}  // namespace
}  // namespace pivex::engine
