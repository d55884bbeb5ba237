// pivex-batch run as a program on series made in a temporary folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/ProgressLine.h"
#include "engine/formats/bmp/BmpReader.h"
#include "engine/formats/bmp/BmpWriter.h"
#include "engine/formats/png/PngReader.h"
#include "engine/picture/Picture.h"
#include "engine/picture/PixelRead.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Spawn.h"

namespace pivex::cli {
namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;
using testsupport::ReadText;
using testsupport::RunProgram;
using testsupport::ScratchFolder;
using testsupport::WriteText;

// The marker colours, 0x00BBGGRR, and where they stand in every picture:
// HG (10, 5), HD (50, 6), BG (11, 30), BD (50, 30). The crop is columns 10 to
// 49 and rows 5 to 29.
constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kMagenta = 0xFF00FF;
struct Marker {
  std::int32_t x, y, colour;
};
// The order HG, HD, BG, BD is also the order of entries 1 to 4 in the colour table of the 8-bit
// picture, which MarkedPicture relies on.
constexpr Marker kMarkers[] = {{10, 5, kRed}, {50, 6, kGreen}, {11, 30, kBlue}, {50, 30, kMagenta}};

// A 60 x 40 picture, 24 or 8 bits, grey but for the markers; without the left
// ones, its crop has a negative width.
engine::Picture MarkedPicture(std::uint16_t bitCount, bool leftMarkers = true) {
  engine::PictureFormat format;
  format.bitCount = bitCount;
  if (bitCount == 8) {
    // Entry 0 is the grey background and entries 1 to 4 are the markers in the order of kMarkers.
    // An entry gives blue, green, red, so {0, 0, 255} is red.
    format.colourTable = {{128, 128, 128}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 0, 255}};
  }
  engine::Picture picture(format, 60, 40);
  for (std::int32_t y = 0; y < 40; ++y) {
    for (std::int32_t x = 0; x < 60; ++x) {
      if (bitCount == 8) {
        picture.row(y)[x] = 0;
      } else {
        std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * 3;
        // Three equal channels from 100 to 149 can never make a marker colour, as those mix 0 and
        // 255.
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(100 + (x + y) % 50);
      }
    }
  }
  std::uint8_t index = 1;
  for (const Marker& m : kMarkers) {
    // The left markers stand at columns 10 and 11 and the right ones at 50, so 30 parts them. The
    // index moves on for a skipped marker too: without the left ones, HD still gets entry 2 and BD
    // entry 4.
    if (!leftMarkers && m.x < 30) {
      ++index;
      continue;
    }
    if (bitCount == 8) {
      picture.row(m.y)[m.x] = index++;
    } else {
      std::uint8_t* p = picture.row(m.y) + static_cast<std::size_t>(m.x) * 3;
      // A pixel is stored blue first, while the colour has blue in its high byte: kRed, 0x0000FF,
      // becomes the bytes 0, 0, 255.
      p[0] = static_cast<std::uint8_t>(m.colour >> 16);
      p[1] = static_cast<std::uint8_t>(m.colour >> 8);
      p[2] = static_cast<std::uint8_t>(m.colour);
    }
  }
  return picture;
}

// GoogleTest builds a new fixture for each test, so each starts with a scratch folder of its own.
// The helpers write pictures into it, run the program on them and build the lines it should print,
// in full paths.
class BatchTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }

  void WritePicture(const std::string& name, std::uint16_t bitCount,
                    bool leftMarkers = true) const {
    const engine::Picture picture = MarkedPicture(bitCount, leftMarkers);
    std::vector<std::uint8_t> bytes;
    engine::EncodeBmp(picture, picture.width(), picture.height(), bytes);
    testsupport::WriteBytes(Path(name), bytes);
  }
  // ECRAN01.bmp (24 bits), ECRAN02.bmp (8 bits) and ecran05.BMP (24 bits).
  void WriteSeries() const {
    // The three pictures differ in depth and in the case of their names, and leave 03 and 04 free.
    // The tests rely on that gap: a broken ECRAN03.bmp comes after two good pictures and before a
    // third.
    WritePicture("ECRAN01.bmp", 24);
    WritePicture("ECRAN02.bmp", 8);
    WritePicture("ecran05.BMP", 24);
  }

  // The line pivex-batch prints for a picture of the series.
  std::string Line(const std::string& picture, const std::string& number,
                   const std::string& rect = kRect) const {
    // The crop names do not follow the case of the picture's name: ecran05.BMP gives RgECRAN05.bmp
    // and RgECRAN05.jpg. So `number` is passed apart from the name.
    return Path(picture) + " : rectangle " + rect + " -> " + Path("RgECRAN" + number + ".bmp") +
           " " + Path("RgECRAN" + number + ".jpg") + "\n";
  }
  // The line of a dry run.
  std::string DryLine(const std::string& picture) const {
    return Path(picture) + " : rectangle " + kRect + "\n";
  }

  // Collects the run's results alone, leaving out the source pictures. It would not show a stray
  // temporary file; tests that look for one compare folder_.Names() instead. The set is a copy, so
  // callers can remove files while they go through it.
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
  // With `extra` before the corners that crop the series and the sample.
  ProgramRun BatchWith(const std::vector<std::string>& extra,
                       const testsupport::SpawnOptions& how = {}) const {
    // Two opposite corners are enough for a crop: HG gives the left and top edges, BD the right
    // and bottom ones.
    std::vector<std::string> args = extra;
    for (const char* arg : {"--hg", "10,5", "--bd", "50,30"}) args.emplace_back(arg);
    args.push_back(Path("ECRAN01.bmp"));
    return RunProgram(PIVEX_BATCH, args, how);
  }

  // The right and bottom edges are not part of the crop: 50 - 10 = 40 columns and 30 - 5 = 25
  // rows. The HG marker is therefore the crop's pixel (0, 0), while BD falls outside.
  static constexpr const char* kRect = "(10, 5) - (50, 30), 40 x 25";

  const ScratchFolder folder_;
  // Built from folder_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string dir_ = folder_.path().string();
};

TEST_F(BatchTest, EveryWayOfGivingTheCornersCropsTheSeries) {
  WriteSeries();
  struct Case {
    std::vector<std::string> args;
    bool relative;  // the sample named from its own folder
    const char* rect = kRect;
  };
  const std::string kSample = "ECRAN01.bmp";
  // The colours are the decimal values of the marker constants: 255 is kRed, 65280 kGreen,
  // 16711680 kBlue and 16711935 kMagenta. In the last case HD gives top 6 and right 50, BG gives
  // left 11 and bottom 30, so the crop shrinks to 39 x 24.
  const Case cases[] = {
      {{"--hg", "10,5", "--hd", "50,6", "--bg", "11,30", "--bd", "50,30"}, false},
      {{"--bd-colour", "16711935", "--hg-colour=255", "--hd-colour", "65280", "--bg-colour",
        "16711680", "-j", "1"},
       true},
      // One corner of each edge is enough: the others, never learned, match nothing.
      {{"--threads=2", "--hg", "10,5", "--bd", "50,30"}, false},
      {{"-j2", "--hd", "50,6", "--bg", "11,30"}, false, "(11, 6) - (50, 30), 39 x 24"},
  };
  // The crops of one case are still in the folder when the next one runs. Three lines are expected
  // all the same, so files that start with Rg must not count as pictures of the series.
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The expected lines are the same for both ways of naming the sample, so a run given
    // ./ECRAN01.bmp has to print the folder's path in full.
    args.push_back(c.relative ? "./" + kSample : Path(kSample));
    const ProgramRun run = Batch(args, c.relative ? dir_ : std::string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Line("ECRAN01.bmp", "01", c.rect) + Line("ECRAN02.bmp", "02", c.rect) +
                           Line("ecran05.BMP", "05", c.rect));
  }
  EXPECT_EQ(Written(), (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp",
                                              "RgECRAN02.jpg", "RgECRAN05.bmp", "RgECRAN05.jpg"}));
}

TEST_F(BatchTest, TheCropFilesHoldTheFramedPartInThePicturesFormat) {
  WriteSeries();
  const ProgramRun run = Batch(
      {"--hg", "10,5", "--hd", "50,6", "--bg", "11,30", "--bd", "50,30", Path("ECRAN02.bmp")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The sample is the 8-bit picture, yet the crop of 01 must keep 24 bits: the format comes from
  // each source, not from the sample.
  for (const auto& [number, bitCount] : {std::pair{"01", 24}, std::pair{"02", 8}}) {
    const engine::Picture crop = engine::LoadBmp(Path(std::string("RgECRAN") + number + ".bmp"));
    EXPECT_EQ(crop.format().bitCount, bitCount) << number;
    EXPECT_EQ(crop.width(), 40) << number;
    EXPECT_EQ(crop.height(), 25) << number;
    EXPECT_EQ(engine::ReadPixel(crop, 0, 0), kRed) << number;  // the top-left marker
  }
}

// The picture as a PNG file of the given colour type: palette of 8 bits
// (an 8-bit picture's indices and table) or RGB of 8 bits.
std::vector<std::uint8_t> PngOf(const engine::Picture& picture, std::uint8_t colourType) {
  // Colour type 3 copies the indices as they are and needs an 8-bit picture. Any other value takes
  // the RGB path, which reads the colours and so suits both depths; the tests pass 2, PNG's number
  // for RGB.
  testsupport::PngLayout layout;
  layout.width = static_cast<std::uint32_t>(picture.width());
  layout.height = static_cast<std::uint32_t>(picture.height());
  layout.colourType = colourType;
  std::vector<std::uint8_t> samples;
  if (colourType == 3) {
    for (const engine::TableColour& c : picture.format().colourTable)
      layout.palette.push_back({c.red, c.green, c.blue});
  }
  for (std::int32_t y = 0; y < picture.height(); ++y) {
    for (std::int32_t x = 0; x < picture.width(); ++x) {
      if (colourType == 3) {
        samples.push_back(picture.row(y)[x]);
        continue;
      }
      const auto colour = static_cast<std::uint32_t>(engine::ReadPixel(picture, x, y));
      // ReadPixel gives 0x00BBGGRR, so going up from the lowest byte yields red, green, blue, the
      // order PNG wants.
      for (int channel = 0; channel < 3; ++channel)
        samples.push_back(static_cast<std::uint8_t>(colour >> (8 * channel)));
    }
  }
  return testsupport::MakePng(layout, samples);
}

// A PNG series: the crops in the sources' PNG formats, the same JPEG files
// as the same pictures in BMP files give, the BMP pictures of the folder
// left alone.
TEST_F(BatchTest, APngSeriesIsCroppedInItsOwnFormats) {
  testsupport::WriteBytes(Path("ECRAN01.png"), PngOf(MarkedPicture(24), 2));
  testsupport::WriteBytes(Path("ecran02.PNG"), PngOf(MarkedPicture(8), 3));
  WritePicture("ECRAN03.bmp", 24);
  // The folder also holds ECRAN03.bmp, whose name fits the series but for its extension. It must
  // appear neither in the output nor among the files written.
  const ProgramRun run = Batch({"--hg", "10,5", "--bd", "50,30", Path("ECRAN01.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Path("ECRAN01.png") + " : rectangle " + kRect + " -> " +
                         Path("RgECRAN01.png") + " " + Path("RgECRAN01.jpg") + "\n" +
                         Path("ecran02.PNG") + " : rectangle " + kRect + " -> " +
                         Path("RgECRAN02.png") + " " + Path("RgECRAN02.jpg") + "\n");
  EXPECT_EQ(Written(), (std::set<std::string>{"RgECRAN01.jpg", "RgECRAN01.png", "RgECRAN02.jpg",
                                              "RgECRAN02.png"}));
  for (const auto& [number, colourType] : {std::pair{"01", 2}, std::pair{"02", 3}}) {
    const engine::Picture crop = engine::LoadPng(Path(std::string("RgECRAN") + number + ".png"));
    EXPECT_EQ(static_cast<int>(crop.format().png.colourType), colourType) << number;
    EXPECT_EQ(crop.width(), 40) << number;
    EXPECT_EQ(crop.height(), 25) << number;
    EXPECT_EQ(engine::ReadPixel(crop, 0, 0), kRed) << number;
  }
  // The JPEG bytes are kept now, to be compared with those that runs on BMP twins of the same
  // pictures give. This relies on the encoder giving the same bytes for the same pixels.
  const std::vector<std::uint8_t> jpeg1 = testsupport::ReadBytes(Path("RgECRAN01.jpg"));
  const std::vector<std::uint8_t> jpeg2 = testsupport::ReadBytes(Path("RgECRAN02.jpg"));
  ASSERT_EQ(Batch({"--hg", "10,5", "--bd", "50,30", Path("ECRAN03.bmp")}).exitCode, 0);
  EXPECT_EQ(testsupport::ReadBytes(Path("RgECRAN03.jpg")), jpeg1);
  // The 8-bit picture's colours are those of its 24-bit twin but for the
  // background, which the crop holds too: its own JPEG, as a BMP gives it.
  WritePicture("ECRAN04.bmp", 8);
  // The BMP series now holds 03 and 04, so this run also writes the crop of 03 again; the
  // comparison concerns 04.
  ASSERT_EQ(Batch({"--hg", "10,5", "--bd", "50,30", Path("ECRAN04.bmp")}).exitCode, 0);
  EXPECT_EQ(testsupport::ReadBytes(Path("RgECRAN04.jpg")), jpeg2);
}

// The failure names its picture first, whatever else is printed.
TEST_F(BatchTest, AFailureNamesItsPictureAndKeepsTheEarlierFiles) {
  // `lines` tells whether standard output shows the pictures done before the failure, `written`
  // whether their crops are on disk. Quiet turns off the first, a dry run the second.
  struct Case {
    std::vector<std::string> extra;
    bool lines, written;
  };
  const Case cases[] = {{{}, true, true}, {{"-q"}, false, true}, {{"--dry-run"}, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.empty() ? "" : c.extra.front());
    // ECRAN03.bmp fails after 01 and 02 are done. Nothing about ecran05.BMP, which comes later,
    // may be printed or left on disk.
    WriteSeries();
    WriteText(Path("ECRAN03.bmp"), "pas une image\n");
    const ProgramRun run = BatchWith(c.extra);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ECRAN03.bmp : Image bitmap incorrecte.\n");
    const std::string lines = c.written ? Line("ECRAN01.bmp", "01") + Line("ECRAN02.bmp", "02")
                                        : DryLine("ECRAN01.bmp") + DryLine("ECRAN02.bmp");
    EXPECT_EQ(run.out, c.lines ? lines : "");
    const std::set<std::string> written = {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp",
                                           "RgECRAN02.jpg"};
    EXPECT_EQ(Written(), c.written ? written : std::set<std::string>());
    // The crops go before the next case, or the dry run would seem to have written them.
    for (const std::string& name : Written()) fs::remove(Path(name));
  }
}

TEST_F(BatchTest, ADryRunPrintsTheRectanglesWritesNothingAndFailsWhereTheRunWould) {
  WriteSeries();
  // With --rtf a dry run prints no line about a document and creates none.
  const ProgramRun dry = BatchWith({"-n", "--rtf"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(dry.out, DryLine("ECRAN01.bmp") + DryLine("ECRAN02.bmp") + DryLine("ecran05.BMP"));
  EXPECT_TRUE(Written().empty());

  // No left marker in 02: a negative width, which the real run refuses.
  WritePicture("ECRAN02.bmp", 8, false);
  // The right edge stands at 50, so a width of -10 puts the left edge of a picture without left
  // markers at 60, the picture's own width. Both quiet and dry, the run still has to report this.
  const ProgramRun failing = BatchWith({"-qn"});
  EXPECT_EQ(failing.exitCode, 1);
  EXPECT_EQ(failing.err,
            "ECRAN02.bmp : Coin non trouvé : HG (couleur 255). Largeur négative : -10.\n");
  EXPECT_EQ(failing.out, "");
  EXPECT_TRUE(Written().empty());
  // The real run must fail with the very same message, but it leaves the crops of 01, finished
  // before 02 was refused.
  const ProgramRun real = BatchWith({"-q"});
  EXPECT_EQ(real.exitCode, 1);
  EXPECT_EQ(real.err, failing.err);
  EXPECT_EQ(Written(), (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg"}));
}

TEST_F(BatchTest, ASampleThatCannotBeLoadedIsANamedFailure) {
  WriteSeries();
  // Two bytes hold the BMP signature and nothing after it, so the reading runs out of data. A file
  // that starts with other text gets the message "Image bitmap incorrecte" in the tests above and
  // below.
  WriteText(Path("TEXTE01.bmp"), "BM");
  struct Case {
    std::string sample;
    std::string err;
  };
  const std::string folderName = folder_.path().filename().string();
  // The message starts with the last part of the sample's path, even when that is a folder, and
  // then quotes the path in full. The good series beside these samples must stay untouched.
  const Case cases[] = {
      {Path("ABSENT07.bmp"),
       "ABSENT07.bmp : Impossible d'ouvrir le fichier " + Path("ABSENT07.bmp") + ".\n"},
      {dir_, folderName + " : Impossible d'ouvrir le fichier " + dir_ + ".\n"},  // a folder
      {Path("TEXTE01.bmp"), "TEXTE01.bmp : Erreur de lecture du flux.\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Batch({"--hg", "10,5", "--bd", "50,30", c.sample});
    EXPECT_EQ(run.exitCode, 1) << c.sample;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(Written().empty());
}

TEST_F(BatchTest, UsageErrorsExitWithTwoSayWhatIsWrongAndTouchNothing) {
  WriteSeries();
  const std::string sample = Path("ECRAN01.bmp");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The line break in the second --hg case must come out as a backslash and an n, so that the
  // error stays on one line. In a 60 x 40 sample the columns go from 0 to 59, so 60,30 is just
  // outside. Such a position can be judged only once the sample is loaded, yet it still counts as
  // a usage error.
  const Case cases[] = {
      {{}, "fichier exemple manquant"},
      {{"--hg", "10;5", sample}, "position incorrecte pour --hg : '10;5' (attendu X,Y)"},
      {{"--hg", "10\n5", sample}, "position incorrecte pour --hg : '10\\n5' (attendu X,Y)"},
      {{"--rtf", "-x"}, "option inconnue : -x"},
      {{"-j", "0", "--hg", "10,5", "--bd", "50,30", sample},
       "nombre hors limites pour -j : '0' (attendu un entier de 1 à 256)"},
      {{sample},
       "il manque un coin à gauche (--hg ou --bg), un coin à droite (--hd ou --bd), un coin en "
       "haut (--hg ou --hd), un coin en bas (--bg ou --bd)"},
      {{"--hg", "10,5", "--hd", "50,6", sample}, "il manque un coin en bas (--bg ou --bd)"},
      {{"--hg", "10,5", "--bg", "11,30", sample}, "il manque un coin à droite (--hd ou --bd)"},
      // Positions outside the 60 x 40 sample.
      {{"--hg", "10,5", "--bd", "60,30", sample},
       "le point 60,30 de --bd est hors de l'exemple (60 x 40)"},
      {{"--hg", "-3,7", "--bd", "50,30", sample},
       "le point -3,7 de --hg est hors de l'exemple (60 x 40)"},
      {{"--hd-colour", "255", "--bg", "900,20", sample},
       "le point 900,20 de --bg est hors de l'exemple (60 x 40)"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Batch(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.error;
    // The error comes first and the usage text right after it. Comparing the start and the end
    // leaves the wording between them free.
    EXPECT_TRUE(run.err.starts_with("pivex-batch : " + c.error + "\nUsage : pivex-batch"))
        << run.err;
    EXPECT_TRUE(run.err.ends_with("Aide : pivex-batch --help\n")) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(Written().empty());
}

// Command lines as a user types them: each with its exit status and the
// first line of standard error (empty for none).
TEST_F(BatchTest, CommandLinesAnswerWithTheirStatusAndWhatIsWrong) {
  WriteSeries();
  const std::string sample = Path("ECRAN01.bmp");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string firstErrorLine;
  };
  const auto colour = [](const std::string& text) {
    return "pivex-batch : couleur incorrecte pour --hg-colour : '" + text +
           "' (attendu un entier de 0 à 16777215, ou -1)";
  };
  // 16777215 is 0xFFFFFF, so 16777216 is the first value refused. A leading zero, a plus sign or a
  // blank is refused as well. Long options may be shortened while they stay unique: --dry, --qui
  // and --rtf-e work, --h fits five options, and --rtf counts as itself although --rtf-embedded
  // begins the same way.
  const Case cases[] = {
      {{"--hg-colour", "red", "--bd", "50,30", sample}, 2, colour("red")},
      {{"--hg-colour", "", "--bd", "50,30", sample}, 2, colour("")},
      {{"--hg-colour", "0255", "--bd", "50,30", sample}, 2, colour("0255")},
      {{"--hg-colour", "16777216", "--bd", "50,30", sample}, 2, colour("16777216")},
      {{"--hg-colour", "+5", "--bd", "50,30", sample}, 2, colour("+5")},
      {{"--hg-colour", " 5", "--bd", "50,30", sample}, 2, colour(" 5")},
      {{"--hg-colour", "255", "--bd", "50,30", "--dry", "--qui", sample}, 0, ""},
      {{"--hg", "10,5", "--bd", "50,30", "-q", "--rtf-e", sample}, 0, ""},
      {{"--hg", "10,5", "--bd", "50,30", "--dry-run=yes", sample},
       2,
       "pivex-batch : l'option --dry-run n'accepte pas d'argument"},
      {{"--h", sample},
       2,
       "pivex-batch : option ambiguë : --h (--help, --hg, --hg-colour, --hd, --hd-colour)"},
      {{"--hg", "10,5", "--bd", "50,30", "-j", "99999999999", sample},
       2,
       "pivex-batch : nombre hors limites pour -j : '99999999999' (attendu un entier de 1 à 256)"},
      {{"--hg", "+150,140", "--bd", "50,30", sample},
       2,
       "pivex-batch : position incorrecte pour --hg : '+150,140' (attendu X,Y)"},
      {{"--hg", "10,5", "--bd", "50,30", "--rtf", "--rtf-embedded", sample},
       2,
       "pivex-batch : les options --rtf et --rtf-embedded s'excluent l'une l'autre"},
      {{"--hg", "10,5", "--bd", "50,30", sample, "--thr"},
       2,
       "pivex-batch : l'option --threads attend une valeur"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Batch(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // With nothing on standard error, find returns npos and substr gives the empty string, which
    // is what a successful case expects.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstErrorLine);
    // Two of the cases succeed, and the one with --rtf-e writes crops and a document, which must
    // not be left for the next case.
    for (const std::string& name : Written()) fs::remove(Path(name));
  }
}

// A crop of zero width and an empty (0-byte) picture: two empty files each,
// and lines that say so.
TEST_F(BatchTest, AnEmptyCropIsSaidAndItsFilesAreEmpty) {
  WritePicture("ECRAN01.bmp", 24);
  // The red and magenta markers on one column: left and right meet.
  const engine::Picture narrow =
      testsupport::MarkedPicture(24, 60, 40, [](std::int32_t, std::int32_t) { return 0x808080u; },
                                 {{30, 5, kRed}, {30, 30, kMagenta}});
  testsupport::WriteBytes(Path("ECRAN02.bmp"), testsupport::BmpFileBytes(narrow));
  // A file of 0 bytes counts as a picture of 0 x 0, where a file of wrong bytes would end the run
  // with exit status 1.
  WriteText(Path("ECRAN03.bmp"), "");
  const ProgramRun run =
      Batch({"--hg-colour", "255", "--bd-colour", "16711935", Path("ECRAN01.bmp")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Path("ECRAN01.bmp") + " : rectangle (10, 5) - (50, 30), 40 x 25 -> " +
                         Path("RgECRAN01.bmp") + " " + Path("RgECRAN01.jpg") + "\n" +
                         Path("ECRAN02.bmp") +
                         " : rectangle (30, 5) - (30, 30), 0 x 25 (vide) -> " +
                         Path("RgECRAN02.bmp") + " " + Path("RgECRAN02.jpg") + " (vides)\n" +
                         Path("ECRAN03.bmp") + " : rectangle (0, 0) - (0, 0), 0 x 0 (vide) -> " +
                         Path("RgECRAN03.bmp") + " " + Path("RgECRAN03.jpg") + " (vides)\n");
  // Both files have to exist, since file_size throws for a missing one, and hold no byte.
  for (const char* name : {"RgECRAN02.bmp", "RgECRAN02.jpg", "RgECRAN03.bmp", "RgECRAN03.jpg"}) {
    EXPECT_EQ(fs::file_size(Path(name)), 0u) << name;
  }
  EXPECT_GT(fs::file_size(Path("RgECRAN01.jpg")), 0u);
}

// A standard output that takes no bytes (a full disk, a closed descriptor)
// is a failure said on standard error, after the run's files are written.
TEST_F(BatchTest, AStandardOutputThatCannotBeWrittenIsAFailure) {
  WriteSeries();
  const std::string error = "sortie standard : Erreur d'écriture dans le flux.\n";
  struct Case {
    std::vector<std::string> args;
    std::string output;  // empty: closed
    bool run;
  };
  const std::vector<std::string> run = {"--hg", "10,5", "--bd", "50,30", Path("ECRAN01.bmp")};
  // /dev/full refuses writes for lack of space. With the descriptor closed,
  // KeepStandardDescriptors puts /dev/null, open for reading only, in its place: the writes fail
  // too, and no crop file can take number 1 and receive the printed lines.
  const Case cases[] = {
      {{"--help"}, "/dev/full", false}, {{"-V"}, "/dev/full", false},
      {{"--help"}, "", false},          {{"-V"}, "", false},
      {run, "/dev/full", true},         {run, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " > " + (c.output.empty() ? "&-" : c.output));
    testsupport::SpawnOptions how;
    how.output = c.output;
    const ProgramRun failed = RunProgram(PIVEX_BATCH, c.args, how);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, error);
    const std::set<std::string> written = {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp",
                                           "RgECRAN02.jpg", "RgECRAN05.bmp", "RgECRAN05.jpg"};
    // A run whose lines could not be printed still has all six crops on disk; the exit status
    // alone tells the loss.
    EXPECT_EQ(Written(), c.run ? written : std::set<std::string>());
    for (const std::string& name : Written()) fs::remove(Path(name));
  }
}

TEST_F(BatchTest, NoPictureIsSaidAndExitsWithThree) {
  WriteSeries();
  WritePicture("capture.bmp", 24);  // no digit: its series is CAPTURE.BMP01.bmp and so on
  WritePicture("AUTRE7.bmp", 24);
  struct Case {
    std::string sample;
    std::vector<std::string> extra;
    std::string pattern;
  };
  // The samples exist, but their names do not fit the series drawn from them: capture.bmp has no
  // number, and AUTRE7.bmp has one digit where the pattern wants two. The message is printed under
  // -q too, and --rtf makes no document when there is no picture.
  const Case cases[] = {{"capture.bmp", {}, "CAPTURE.BMPxx.BMP"},
                        {"AUTRE7.bmp", {"--rtf"}, "AUTRExx.BMP"},
                        {"AUTRE7.bmp", {"-q", "-n"}, "AUTRExx.BMP"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.extra;
    for (const char* arg : {"--hg", "10,5", "--bd", "50,30"}) args.emplace_back(arg);
    args.push_back(Path(c.sample));
    const ProgramRun run = Batch(args);
    EXPECT_EQ(run.exitCode, 3) << c.sample;
    EXPECT_EQ(run.err, "Aucune image " + c.pattern + " dans " + dir_ + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(Written().empty());
}

TEST_F(BatchTest, QuietPrintsNothingButFailures) {
  WriteSeries();
  // --rtf normally adds a line that names the document; quiet has to drop that one as well.
  const ProgramRun run = BatchWith({"--quiet", "--rtf"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Written().size(), 7u);  // six crop files and the document
}

TEST_F(BatchTest, EveryNameIsPrintedOnOneLineEscapedAsLsDoes) {
  // The prefix holds a line break, a tab, a backslash, an escape and a byte
  // that is no UTF-8; the blank and the accented letter stay as they are.
  const std::string prefix = "é cr\nan\t\\\x1b\xff";
  WritePicture(prefix + "01.bmp", 24);
  const std::string shown = "é cr\\nan\\t\\\\\\033\\377";
  // The crop names take the prefix in capitals, the accented letter included, while the picture
  // keeps its spelling. The n and t of the escapes stay small, so capitals are made first and the
  // escaping comes after. The bytes 0x1b and 0xff show in octal, 033 and 377.
  const std::string shownCaps = "É CR\\nAN\\t\\\\\\033\\377";
  const ProgramRun run = Batch({"--hg", "10,5", "--bd", "50,30", Path(prefix + "01.bmp")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Path(shown + "01.bmp") + " : rectangle " + kRect + " -> " +
                         Path("Rg" + shownCaps + "01.bmp") + " " +
                         Path("Rg" + shownCaps + "01.jpg") + "\n");

  // A failure names the picture as spelled on disk.
  WriteText(Path(prefix + "02.bmp"), "pas une image du tout\n");
  // The sample is the good 01, and the failure comes from 02, whose name is shown in its own small
  // letters and not in the capitals of the series.
  const ProgramRun failed = Batch({"-q", "--hg", "10,5", "--bd", "50,30", Path(prefix + "01.bmp")});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, shown + "02.bmp : Image bitmap incorrecte.\n");
}

TEST_F(BatchTest, TheSamplesOwnFileWinsAmongItsCaseVariants) {
  WritePicture("ECRAN07.BMP", 24, false);  // would fail: no left marker
  WritePicture("ecran07.bmp", 24);
  WritePicture("ECRAN08.BMP", 24);
  WritePicture("ecran08.bmp", 24, false);
  // The variants that should lose have no left marker, so choosing one of them would make the run
  // fail. For 07 the sample itself wins; for 08 a capital E sorts before a small e. The file
  // system must tell case apart for the four files to exist.
  const ProgramRun run = Batch({"--hg", "10,5", "--bd", "50,30", Path("ecran07.bmp")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // 08 keeps the first name in byte order.
  EXPECT_EQ(run.out, Line("ecran07.bmp", "07") + Line("ECRAN08.BMP", "08"));
}

TEST_F(BatchTest, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    const ProgramRun help = Batch({option});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage : pivex-batch")) << help.out;
    for (const char* text : {"--hg-colour", "-n, --dry-run", "-j N, --threads N", "-q, --quiet",
                             "-V, --version", "128+N", "ls -b"}) {
      EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(help.err, "");
  }
  for (const char* option : {"--version", "-V"}) {
    const ProgramRun version = Batch({option});
    EXPECT_EQ(version.exitCode, 0);
    // The second line is the text that main prints from PIVEX_DESCRIPTION, so a change of that
    // setting has to be made here too.
    EXPECT_EQ(version.out, "pivex-batch " PIVEX_VERSION "\nVignolet d'Images\n");
    EXPECT_EQ(version.err, "");
  }
}

TEST_F(BatchTest, TheDocumentGathersTheCropsAfterTheRun) {
  WriteSeries();
  const ProgramRun run = BatchWith({"--rtf"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Line("ECRAN01.bmp", "01") + Line("ECRAN02.bmp", "02") +
                         Line("ecran05.BMP", "05") + "le fichier créé : " + Path("Pivex.rtf") +
                         "\n");
  const std::string text = ReadText(Path("Pivex.rtf"));
  EXPECT_TRUE(text.starts_with("{\\rtf")) << text.substr(0, 20);
  // With --rtf the document refers to the JPEG crops by name; --rtf-embedded, tested further down,
  // puts their data in it.
  for (const char* number : {"01", "02", "05"}) {
    EXPECT_NE(text.find(std::string("RgECRAN") + number + ".jpg"), std::string::npos) << number;
  }

  // A document that cannot be replaced is named.
  fs::remove(Path("Pivex.rtf"));
  // A folder now stands where the document should go, and a file cannot replace it. The file has
  // to be removed first, as create_directory fails on a path that a file holds.
  fs::create_directory(Path("Pivex.rtf"));
  const ProgramRun failed = BatchWith({"-q", "--rtf"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(failed.err.starts_with("Pivex.rtf : ")) << failed.err;
}

// A file that reaches the file-size limit (prlimit --fsize) fails its write:
// the run ends with the message, not by SIGXFSZ, and leaves the files as
// they were, no temporary file among them.
TEST_F(BatchTest, TheFileSizeLimitFailsTheWriteWithItsMessage) {
  const std::optional<std::string> prlimit = testsupport::FindProgram("prlimit");
  if (!prlimit) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  WriteSeries();
  // Crop files of 3054 bytes (BMP) against a limit of 1000 bytes.
  const auto limited = [&](const std::vector<std::string>& extra) {
    // prlimit sets the limit and then runs the program under it. The figure of 3054 bytes is 25
    // rows of 40 x 3 = 120 bytes, plus 54 bytes of headers.
    std::vector<std::string> args = {"--fsize=1000", PIVEX_BATCH};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const char* arg : {"--hg", "10,5", "--bd", "50,30"}) args.emplace_back(arg);
    args.push_back(Path("ECRAN01.bmp"));
    return RunProgram(*prlimit, args);
  };
  const std::set<std::string> pictures = {"ECRAN01.bmp", "ECRAN02.bmp", "ecran05.BMP"};
  for (const char* threads : {"-j1", "-j2"}) {
    SCOPED_TRACE(threads);
    const ProgramRun run = limited({threads});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // With two threads other pictures can hit the limit as well, yet the message must name the
    // first picture and no other.
    EXPECT_EQ(run.err, "ECRAN01.bmp : Erreur d'écriture dans le flux.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder_.Names(), pictures);
  }

  // Crop files already there stay whole.
  const ProgramRun whole = BatchWith({"-q"});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const std::string oldBmp = ReadText(Path("RgECRAN01.bmp"));
  const ProgramRun run = limited({"-q"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err, "ECRAN01.bmp : Erreur d'écriture dans le flux.\n");
  EXPECT_EQ(ReadText(Path("RgECRAN01.bmp")), oldBmp);
  // Three pictures and six crops: one name more would be a temporary file left behind.
  EXPECT_EQ(folder_.Names().size(), pictures.size() + 6);
}

// A work folder whose path is longer than 256 bytes is no different.
TEST_F(BatchTest, AWorkFolderOfALongPathIsCropped) {
  std::string folder = dir_;
  while (folder.size() <= 300) folder += "/" + std::string(60, 'd');
  // Each part of the path is 60 bytes long, an ordinary length for a name, so it is the whole path
  // that is long. The loop adds 61 bytes at a time until the length passes 300.
  fs::create_directories(folder);
  const engine::Picture picture = MarkedPicture(24);
  std::vector<std::uint8_t> bytes;
  engine::EncodeBmp(picture, picture.width(), picture.height(), bytes);
  testsupport::WriteBytes(folder + "/ECRAN01.bmp", bytes);
  const ProgramRun run =
      Batch({"--rtf-embedded", "--hg", "10,5", "--bd", "50,30", folder + "/ECRAN01.bmp"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, folder + "/ECRAN01.bmp : rectangle " + kRect + " -> " + folder +
                         "/RgECRAN01.bmp " + folder +
                         "/RgECRAN01.jpg\nle fichier créé : " + folder + "/Pivex.rtf\n");
  EXPECT_EQ(ScratchFolder::Names(folder),
            (std::set<std::string>{"ECRAN01.bmp", "RgECRAN01.bmp", "RgECRAN01.jpg", "Pivex.rtf"}));
  // \jpegblip is the RTF keyword that introduces JPEG data, so it shows that the picture itself is
  // in the document.
  EXPECT_NE(ReadText(folder + "/Pivex.rtf").find("\\jpegblip"), std::string::npos);
}

// Occurrences of `part` in `text`.
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after the last match, so overlapping occurrences count: "aa"
  // is found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// In a folder that another user (nobody) owns, the links that user planted
// lead root's run nowhere: a series picture is skipped, a crop file has no
// picture in the document, a sample cannot be opened. Root's own links there
// are followed.
TEST_F(BatchTest, AnotherUsersLinksInAnotherUsersFolderAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to the user nobody needs root";
  constexpr uid_t kNobody = 65534;
  // Files only root may read: a picture of the series and a crop file.
  const ScratchFolder secrets;
  const std::string secretBmp = secrets / "secret.bmp";
  const std::string secretJpg = secrets / "secret.jpg";
  {
    const engine::Picture picture = MarkedPicture(24);
    std::vector<std::uint8_t> bytes;
    engine::EncodeBmp(picture, picture.width(), picture.height(), bytes);
    testsupport::WriteBytes(secretBmp, bytes);
  }
  WritePicture("ECRAN01.bmp", 24);
  WritePicture("ECRAN05.bmp", 24);
  // An ordinary run makes a valid JPEG crop to serve as the file behind the second link. Its
  // results are then removed, so that the runs below start from the two source pictures.
  ASSERT_EQ(BatchWith({"-q"}).exitCode, 0);
  fs::copy_file(Path("RgECRAN01.jpg"), secretJpg);
  for (const std::string& name : Written()) fs::remove(Path(name));

  ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
  // Replaces `name` by a link to `target` that belongs to `owner`. lchown changes the link itself,
  // where chown would follow it and give away the target.
  const auto plant = [&](const std::string& target, const std::string& name, uid_t owner) {
    fs::remove(Path(name));
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0);
    ASSERT_EQ(lchown(Path(name).c_str(), owner, owner), 0);
  };
  plant(secretBmp, "ECRAN02.bmp", kNobody);
  plant(secretJpg, "RgECRAN03.jpg", kNobody);
  const ProgramRun run = BatchWith({"--rtf-embedded"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // 02 is passed over without a message and the exit status stays 0. The document holds two
  // pictures, those of 01 and 05, and does not even name RgECRAN03.jpg.
  EXPECT_EQ(run.out, Line("ECRAN01.bmp", "01") + Line("ECRAN05.bmp", "05") +
                         "le fichier créé : " + Path("Pivex.rtf") + "\n");
  const std::string document = ReadText(Path("Pivex.rtf"));
  EXPECT_EQ(CountOf(document, "\\jpegblip"), 2u);
  EXPECT_EQ(CountOf(document, "RgECRAN03.jpg"), 0u);

  // Named as the sample, the same link is a failure and not a skip, with the message of a file
  // that cannot be opened.
  const ProgramRun sample = Batch({"--hg", "10,5", "--bd", "50,30", Path("ECRAN02.bmp")});
  EXPECT_EQ(sample.exitCode, 1);
  EXPECT_EQ(sample.err,
            "ECRAN02.bmp : Impossible d'ouvrir le fichier " + Path("ECRAN02.bmp") + ".\n");

  // The same links made by root are followed.
  plant(secretBmp, "ECRAN02.bmp", 0);
  plant(secretJpg, "RgECRAN03.jpg", 0);
  const ProgramRun own = BatchWith({"-q", "--rtf-embedded"});
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_TRUE(fs::is_regular_file(Path("RgECRAN02.bmp")));
  // Now 02 is cropped like the others, and the link RgECRAN03.jpg adds its picture: 01, 02, 03 and
  // 05 make four.
  EXPECT_EQ(CountOf(ReadText(Path("Pivex.rtf")), "\\jpegblip"), 4u);
}

// The texts of the progress line that a run wrote on its terminal; false when
// something else than progress and its erasing was written.
bool ProgressTexts(const std::string& err, std::vector<std::string>& texts) {
  // Progress is a chain of pieces: a carriage return, a text, then the three-byte sequence that
  // erases to the end of the line. A piece without text is pure erasing and adds nothing to
  // `texts`. Empty input is accepted, and after a false return `texts` may hold the pieces read so
  // far.
  std::size_t at = 0;
  while (at < err.size()) {
    if (err[at] != '\r') return false;
    const std::size_t end = err.find("\033[K", at);
    if (end == std::string::npos) return false;
    if (end > at + 1) texts.push_back(err.substr(at + 1, end - at - 1));
    at = end + 3;
  }
  return true;
}

// Standard error on a pseudo-terminal of the width asked.
TEST_F(BatchTest, OnATerminalTheProgressCountsThePicturesFitsTheWidthAndIsCleared) {
  WriteSeries();
  struct Case {
    int columns;  // of the terminal; 0: unknown
    std::vector<std::string> set;
    int room;  // the columns a text may take
  };
  // The room is one column less than the width, so a text never fills the last column. COLUMNS
  // counts when the terminal does not know its width; in the third case the terminal's 24 wins
  // over 200.
  const Case cases[] = {
      {60, {"TERM=xterm"}, 59},
      {0, {"TERM=xterm", "COLUMNS=32"}, 31},
      {24, {"TERM=xterm-256color", "COLUMNS=200"}, 23},  // the terminal's own size first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const ProgramRun run = BatchWith({}, {{}, {}, c.set, c.columns});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              Line("ECRAN01.bmp", "01") + Line("ECRAN02.bmp", "02") + Line("ecran05.BMP", "05"));
    std::vector<std::string> texts;
    ASSERT_TRUE(ProgressTexts(run.err, texts)) << run.err;
    EXPECT_TRUE(run.err.ends_with("\r\033[K")) << run.err;  // cleared at the end
    std::string counters;
    for (const std::string& text : texts) {
      EXPECT_LE(DisplayWidth(text), c.room) << text;
      const std::size_t slash = text.find("/3");
      ASSERT_NE(slash, std::string::npos) << text;
      // Takes the digit before the slash along with "/3", which works as long as the series has
      // fewer than ten pictures. The string expected below has each number twice, in rising order.
      counters += text.substr(slash - 1, 3) + " ";
    }
    EXPECT_EQ(counters, "1/3 1/3 2/3 2/3 3/3 3/3 ");
  }
  // At 200 columns nothing is cut, so the text holds the end of the bar, the counter and the whole
  // file name in one piece.
  const ProgramRun wide = BatchWith({}, {{}, {}, {"TERM=xterm"}, 200});
  EXPECT_NE(wide.err.find("] 3/3 ecran05.BMP\033[K"), std::string::npos) << wide.err;
}

TEST_F(BatchTest, OnADumbTerminalOrWhenQuietOnlyPlainLinesArePrinted) {
  WriteSeries();
  const std::string lines =
      Line("ECRAN01.bmp", "01") + Line("ECRAN02.bmp", "02") + Line("ecran05.BMP", "05");
  struct Case {
    std::vector<std::string> extra, set, unset;
    std::string out;
  };
  // Standard error is a terminal of 80 columns in all four cases, so what turns the progress off
  // is TERM being "dumb", unset or empty, or the -q option.
  const Case cases[] = {
      {{}, {"TERM=dumb"}, {}, lines},
      {{}, {}, {"TERM"}, lines},
      {{}, {"TERM="}, {}, lines},
      {{"-q"}, {"TERM=xterm"}, {}, ""},
  };
  for (const Case& c : cases) {
    const ProgramRun run = BatchWith(c.extra, {{}, c.unset, c.set, 80});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(BatchTest, OnATerminalAFailureClearsTheProgressBeforeItsMessage) {
  WriteSeries();
  WriteText(Path("ECRAN03.bmp"), "pas une image\n");
  const ProgramRun run = BatchWith({}, {{}, {}, {"TERM=xterm"}, 80});
  EXPECT_EQ(run.exitCode, 1);
  const std::string message = "ECRAN03.bmp : Image bitmap incorrecte.\n";
  // The added ECRAN03.bmp makes four pictures, hence 3/4. The text of the failing picture must
  // still be erased by a separate piece before the message, or the two would share a line.
  ASSERT_TRUE(run.err.ends_with("3/4 ECRAN03.bmp\033[K\r\033[K" + message)) << run.err;
  std::vector<std::string> texts;
  EXPECT_TRUE(ProgressTexts(run.err.substr(0, run.err.size() - message.size()), texts));
}

// scripts/run.sh without a display: pivex-batch on the example series, with
// the marker positions of ECRAN01.bmp written in the script.
TEST(ExampleSeries, TheRunScriptCropsEveryPictureAtItsMarkers) {
  const ScratchFolder folder;
  const std::string build = folder.path().string();
  // Lays out a small build folder as the script expects it: the program in bin, through a link,
  // and the series in bin/exemple.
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
    // Formats are compared whole, so the 8-bit pictures 03 and 05 must keep their colour table as
    // well as their depth.
    EXPECT_EQ(crop.format(), source.format()) << number;
    // The top-left marker opens the crop, which keeps most of the screen.
    EXPECT_EQ(engine::ReadPixel(crop, 0, 0), kRed) << number;
    // The part to keep is 497 to 502 columns wide and 328 to 330 rows high over the five shots,
    // well within these bounds.
    EXPECT_GT(crop.width(), 450) << number;
    EXPECT_GT(crop.height(), 300) << number;
    EXPECT_LT(crop.width(), 600) << number;
    EXPECT_LT(crop.height(), 400) << number;
  }
  const ProgramRun readme = RunProgram("/bin/cat", {series + "/README.txt"});
  // The positions are those of the first shot, with HD two rows below 140 and BG three columns
  // right of 150.
  EXPECT_NE(readme.out.find("--hg 150,140 --hd 650,142 --bg 153,470 --bd 650,470"),
            std::string::npos)
      << readme.out;
}

}  // namespace
}  // namespace pivex::cli
