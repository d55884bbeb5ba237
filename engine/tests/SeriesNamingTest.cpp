/*
 * Pins down the text rules that lead from a sample's file name to the names of its series. The
 * part before the number, in capitals, becomes a read pattern and a write pattern, and
 * NumberedName later swaps the end of a pattern for a number and an extension. The checks work on
 * strings alone, so the paths in them need not exist.
 */
#include "engine/series/SeriesNaming.h"

#include <gtest/gtest.h>

namespace pivex::engine {
namespace {

struct PatternCase {
  const char* sample;
  const char* readPattern;
  const char* writePattern;
};

TEST(SeriesNaming, PatternsFollowThePrefixOfTheSampleName) {
  // The name is cut before its first digit and what follows is dropped: "Ecran 2 final.bmp" keeps
  // "ECRAN ", with its space. A name starting with a digit leaves an empty prefix, and one without
  // digits is kept whole, extension included.
  const PatternCase cases[] = {
      {"ecran07.bmp", "ECRANxx.BMP", "RgECRANxx.BMP"},
      {"Ecran 2 final.bmp", "ECRAN xx.BMP", "RgECRAN xx.BMP"},
      {"05.bmp", "xx.BMP", "Rgxx.BMP"},
      {"capture.bmp", "CAPTURE.BMPxx.BMP", "RgCAPTURE.BMPxx.BMP"},
      {"écran3.bmp", "ÉCRANxx.BMP", "RgÉCRANxx.BMP"},
      {"straße1.bmp", "STRAßExx.BMP", "RgSTRAßExx.BMP"},
      {"µcap01.bmp", "µCAPxx.BMP", "RgµCAPxx.BMP"},
      {"œuvre²1.bmp", "ŒUVRE²xx.BMP", "RgŒUVRE²xx.BMP"},  // a superscript is no digit
  };
  for (const auto& c : cases) {
    const std::string prefix = Prefix(c.sample);
    // With no extension given, both patterns end in .BMP.
    EXPECT_EQ(ReadPattern(prefix), c.readPattern) << c.sample;
    EXPECT_EQ(WritePattern(prefix), c.writePattern) << c.sample;
  }
}

// What both fronts start a run from: the sample's folder and its patterns.
TEST(SeriesNaming, SeriesNamesOfASample) {
  // The patterns are in capitals, but samplePath keeps the sample's own letter case, since it
  // names a real file. Only the last extension counts, so ecran07.png.bmp starts a BMP series.
  const struct {
    const char* sample;
    SeriesNames names;
  } cases[] = {
      {"/home/jo/écrans/ecran07.bmp",
       {"/home/jo/écrans", "ECRANxx.BMP", "RgECRANxx.BMP", "/home/jo/écrans/ecran07.bmp"}},
      {"/Ecran 2.bmp", {"/", "ECRAN xx.BMP", "RgECRAN xx.BMP", "/Ecran 2.bmp"}},
      // A PNG sample, in any letter case, starts a PNG series.
      {"/home/jo/ecran07.png",
       {"/home/jo", "ECRANxx.PNG", "RgECRANxx.PNG", "/home/jo/ecran07.png"}},
      {"/tmp/Ecran07.PnG", {"/tmp", "ECRANxx.PNG", "RgECRANxx.PNG", "/tmp/Ecran07.PnG"}},
      {"/tmp/ecran07.png.bmp", {"/tmp", "ECRANxx.BMP", "RgECRANxx.BMP", "/tmp/ecran07.png.bmp"}},
  };
  for (const auto& c : cases) {
    const SeriesNames names = SeriesNamesOf(c.sample);
    EXPECT_EQ(names.workDirectory, c.names.workDirectory) << c.sample;
    EXPECT_EQ(names.readPattern, c.names.readPattern) << c.sample;
    EXPECT_EQ(names.writePattern, c.names.writePattern) << c.sample;
    EXPECT_EQ(names.samplePath, c.names.samplePath) << c.sample;
  }
}

// The extension a series' pictures are looked for with, from its pattern.
TEST(SeriesNaming, PictureExtensionFollowsThePattern) {
  EXPECT_EQ(PictureExtension("ECRANxx.BMP"), ".bmp");
  EXPECT_EQ(PictureExtension("ECRANxx.PNG"), ".png");
  // The extension comes from the last argument, not from the pattern, whose "xx.PNG" is dropped
  // whole.
  EXPECT_EQ(NumberedName("/d", "ECRANxx.PNG", 7, PictureExtension("ECRANxx.PNG")),
            "/d/ECRAN07.png");
}

// A capital only where the letter and its capital are both in Windows-1252.
TEST(SeriesNaming, UpperCaseStaysWithinWindows1252) {
  // ÷ guards against capitalising by a fixed offset of 0x20, which is right for its neighbours ö
  // and ø but would turn ÷ into ×. ƒ is in Windows-1252 without its capital; ı and ſ are outside
  // it though their capitals are inside.
  const struct {
    const char* text;
    const char* upper;
  } cases[] = {
      {"az", "AZ"}, {"àéþ", "ÀÉÞ"}, {"ÿ", "Ÿ"},       {"šœž", "ŠŒŽ"},   {"÷", "÷"},
      {"µ", "µ"},   {"ß", "ß"},     {"ı", "ı"},       {"ſ", "ſ"},       {"α", "α"},
      {"ƒ", "ƒ"},   {"ªº", "ªº"},   {"ā", "ā"},       {"ǆ", "ǆ"},       {"ж", "ж"},
      {"ﬀ", "ﬀ"},   {"ÀŸŠ", "ÀŸŠ"}, {"1_-.", "1_-."}, {"µcap", "µCAP"},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperCase(c.text), c.upper) << c.text;
}

TEST(SeriesNaming, UpperCaseKeepsBytesThatAreNoCharacter) {
  // The literals are split because b is a hexadecimal digit and would otherwise be read as part of
  // \xff. The final \xc3 opens a two-byte UTF-8 character that never ends, so the text stops in
  // the middle of it.
  EXPECT_EQ(UpperCase("a\xff"
                      "b\xc3"),
            "A\xff"
            "B\xc3");
  EXPECT_EQ(UpperCase("ÿàç"), "ŸÀÇ");
}

TEST(SeriesNaming, NumberTextHasTwoDigits) {
  EXPECT_EQ(NumberText(1), "01");
  EXPECT_EQ(NumberText(9), "09");
  EXPECT_EQ(NumberText(10), "10");
  EXPECT_EQ(NumberText(99), "99");
}

// "ECRANxx.BMP" less its last six characters leaves "ECRAN". A pattern of six characters or fewer,
// such as "BMP", leaves nothing, and the name is then the number alone. The slash is added
// whatever the folder, hence "//05.jpg" for the root.
TEST(SeriesNaming, NumberedNameDropsTheLastSixCharactersOfThePattern) {
  EXPECT_EQ(NumberedName("/captures", "ECRANxx.BMP", 1, ".bmp"), "/captures/ECRAN01.bmp");
  EXPECT_EQ(NumberedName("/captures", "RgECRANxx.BMP", 42, ""), "/captures/RgECRAN42");
  EXPECT_EQ(NumberedName("/", "xx.BMP", 5, ".jpg"), "//05.jpg");
  EXPECT_EQ(NumberedName("/d", "BMP", 3, ".bmp"), "/d/03.bmp");
  EXPECT_EQ(NumberedName("/d", "ÉCRANxx.BMP", 3, ".bmp"), "/d/ÉCRAN03.bmp");
}

// The root keeps its slash because dropping it would leave an empty folder name.
TEST(SeriesNaming, WorkDirectoryHasNoTrailingSlashButTheRoot) {
  EXPECT_EQ(WorkDirectoryOf("/captures/ecran07.bmp"), "/captures");
  EXPECT_EQ(WorkDirectoryOf("/ecran07.bmp"), "/");
  EXPECT_EQ(WorkDirectoryOf("/a/b/c.bmp"), "/a/b");
  EXPECT_EQ(FileNamePart("/captures/ecran07.bmp"), "ecran07.bmp");
  EXPECT_EQ(FileNamePart("ecran07.bmp"), "ecran07.bmp");
}

}  // namespace
}  // namespace pivex::engine
