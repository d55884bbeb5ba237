/*
 * Checks how a picture name built in capitals is matched to a file on disk whose letter case may
 * differ. The fixture gives each test its own scratch folder. Most tests fill it first, then
 * construct a SeriesFolder and ask Find for full paths. The listing of case variants dates from
 * construction, while whether a name is still a file is checked at Find, so the order of making
 * files, constructing and removing decides what each test proves.
 */
#include "engine/series/SeriesFolder.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

namespace fs = std::filesystem;

class SeriesFolderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }
  // Only the presence of the file matters to these tests, so its content is a single arbitrary
  // byte.
  void MakeFile(const std::string& name) const { testsupport::WriteText(Path(name), "x"); }

  // Must stay declared before dir_, which is initialised from it: members are constructed in
  // declaration order.
  const testsupport::ScratchFolder folder_;
  const std::string dir_ = folder_.path().string();
};

TEST(FoldCase, NamesThatDifferInLetterCaseOnlyShareTheirKey) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"ecran07.BMP", "ECRAN07.bmp", true},
      {"Ecran 2.bmp", "ECRAN 2.BMP", true},
      {"écran01.bmp", "ÉCRAN01.bmp", true},
      {"œuvre01.bmp", "ŒUVRE01.bmp", true},
      {"ecran01.bmp", "ecran02.bmp", false},
      {"ecran01.bmp", "écran01.bmp", false},  // an accent is no letter case
      {"ÿ01.bmp", "Ÿ01.bmp", true},
      {"ıcan01.bmp", "ICAN01.bmp", false},  // no capital of its own in Windows-1252
      {"ſcan01.bmp", "SCAN01.bmp", false},
      {"µcap01.bmp", "Μcap01.bmp", false},
      {"αcap01.bmp", "Αcap01.bmp", false},
      {"ECRAN01.bmp", "ECRAN01.bmp ", false},
      {"a\xff.bmp", "A\xff.BMP", true},  // a byte that is no character stays itself
      {"a\xff.bmp", "a\xfe.bmp", false},
  };
  // Two keys are compared with each other, never with a literal, so the form of the key stays free
  // to change.
  for (const Case& c : cases) {
    EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST_F(SeriesFolderTest, FindsTheExactNameOrTheFirstCaseVariantInByteOrder) {
  MakeFile("ECRAN01.bmp");
  MakeFile("ecran07.BMP");
  // These three names differ in letter case only, so the test needs a case-sensitive file system
  // to keep them as separate files.
  MakeFile("ecran08.bmp");
  MakeFile("Ecran08.bmp");
  MakeFile("ECRAN08.Bmp");
  MakeFile("écran03.bmp");
  MakeFile("ÉCRAN04.BMP");
  MakeFile("ÉCRAN04.bmp");
  MakeFile("ICAN05.bmp");
  MakeFile("ıcan06.bmp");
  const SeriesFolder folder(dir_);

  struct Case {
    const char* built;
    const char* found;  // nullptr: nothing
  };
  const Case cases[] = {
      {"ECRAN01.bmp", "ECRAN01.bmp"},
      {"ECRAN07.bmp", "ecran07.BMP"},
      {"ECRAN08.bmp", "ECRAN08.Bmp"},  // "E" < "e": the capitals come first
      {"ÉCRAN03.bmp", "écran03.bmp"},
      {"ÉCRAN04.bmp", "ÉCRAN04.bmp"},  // the exact name wins over the earlier variant
      {"ECRAN03.bmp", nullptr},        // É is no E
      {"ıCAN05.bmp", nullptr},         // ı is no i
      {"ıCAN06.bmp", "ıcan06.bmp"},
      {"ECRAN02.bmp", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = folder.Find(Path(c.built));
    if (c.found == nullptr) {
      // The dereference is reached only when the check fails, which is when there is a value to
      // print.
      EXPECT_FALSE(found.has_value()) << c.built << " gave " << *found;
    } else {
      EXPECT_EQ(found, Path(c.found)) << c.built;
    }
  }
}

// The sample is preferred only when it lies in the folder, is still a file and matches the name
// asked for; otherwise the exact name, then byte order, decides.
TEST_F(SeriesFolderTest, TheSampleWinsForItsOwnNumberOnly) {
  for (const char* name :
       {"ECRAN07.BMP", "ECRAN07.bmp", "ecran07.bmp", "ECRAN08.BMP", "ecran08.bmp"}) {
    MakeFile(name);
  }
  // Has the same file name as a variant in the main folder. Matching the sample by file name alone
  // would give ecran08.bmp instead of ECRAN08.BMP.
  fs::create_directory(Path("ailleurs"));
  testsupport::WriteText(Path("ailleurs/ecran08.bmp"), "x");
  struct Case {
    std::string sample;
    const char* built;
    const char* found;
  };
  const Case cases[] = {
      {Path("ecran07.bmp"), "ECRAN07.bmp", "ecran07.bmp"},  // over the exact name too
      {Path("ecran07.bmp"), "ECRAN08.bmp", "ECRAN08.BMP"},  // other numbers as before
      {Path("ECRAN07.BMP"), "ECRAN07.bmp", "ECRAN07.BMP"},
      {Path("ailleurs/ecran08.bmp"), "ECRAN08.bmp", "ECRAN08.BMP"},  // not in this folder
      {Path("Ecran07.bmp"), "ECRAN07.bmp", "ECRAN07.bmp"},           // a sample that is gone
  };
  for (const Case& c : cases) {
    // The sample is fixed at construction, so each case needs a SeriesFolder of its own.
    EXPECT_EQ(SeriesFolder(dir_, c.sample).Find(Path(c.built)), Path(c.found))
        << c.sample << " " << c.built;
  }
  // A sample that is no longer a file gives way to the usual choice.
  fs::remove(Path("ecran07.bmp"));
  // The sample's name still exists, now as a folder, so a mere existence test would wrongly keep
  // it.
  fs::create_directory(Path("ecran07.bmp"));
  EXPECT_EQ(SeriesFolder(dir_, Path("ecran07.bmp")).Find(Path("ECRAN07.bmp")), Path("ECRAN07.bmp"));
}

TEST_F(SeriesFolderTest, AFolderOrABrokenLinkIsNoFileButALinkToAFileIs) {
  fs::create_directory(Path("ECRAN01.bmp"));
  fs::create_directory(Path("ecran02.bmp"));
  fs::create_directory(Path("ECRAN03.bmp"));
  MakeFile("ecran03.bmp");  // a file beside a folder of the exact name
  MakeFile("target.bin");
  fs::create_symlink(Path("target.bin"), Path("ecran04.bmp"));
  fs::create_symlink(Path("missing.bin"), Path("ECRAN05.bmp"));
  fs::create_symlink(Path("ECRAN01.bmp"), Path("ecran06.bmp"));  // a link to a folder
  const SeriesFolder folder(dir_);

  EXPECT_FALSE(folder.Find(Path("ECRAN01.bmp")).has_value());
  EXPECT_FALSE(folder.Find(Path("ECRAN02.bmp")).has_value());
  // The folder holding the exact name must not end the search: the variant beside it is still
  // found.
  EXPECT_EQ(folder.Find(Path("ECRAN03.bmp")), Path("ecran03.bmp"));
  // The path given back is the link's own, not that of target.bin.
  EXPECT_EQ(folder.Find(Path("ECRAN04.bmp")), Path("ecran04.bmp"));
  EXPECT_FALSE(folder.Find(Path("ECRAN05.bmp")).has_value());
  EXPECT_FALSE(folder.Find(Path("ECRAN06.bmp")).has_value());
}

TEST_F(SeriesFolderTest, TheFolderIsReadOnceAndAnUnreadableOneLeavesTheExactNames) {
  const std::string later = Path("later");
  // Constructing on a missing folder does not throw; it only leaves no variants to choose from.
  const SeriesFolder unreadable(later);  // does not exist yet
  const SeriesFolder early(dir_);
  fs::create_directory(later);
  MakeFile("later/ECRAN01.bmp");
  MakeFile("later/ecran02.bmp");
  MakeFile("ecran09.bmp");

  // The exact name is looked up at the time of the call, so it is found though the folder appeared
  // after construction. ecran02.bmp could come only from a listing, so it is not.
  EXPECT_EQ(unreadable.Find(later + "/ECRAN01.bmp"), later + "/ECRAN01.bmp");
  EXPECT_FALSE(unreadable.Find(later + "/ECRAN02.bmp").has_value());
  // The file was made in lower case on purpose: under its exact name it would be found even
  // without a fresh listing.
  EXPECT_FALSE(early.Find(Path("ECRAN09.bmp")).has_value());
  EXPECT_EQ(SeriesFolder(dir_).Find(Path("ECRAN09.bmp")), Path("ecran09.bmp"));
}

// ECRAN01.BMP comes first in byte order and is still in the listing when Find runs. Find must see
// that it is gone and go on to the next variant, or it would return a path to nothing.
TEST_F(SeriesFolderTest, AVariantRemovedAfterTheReadIsSkipped) {
  MakeFile("ECRAN01.BMP");
  MakeFile("ecran01.bmp");
  const SeriesFolder folder(dir_);
  fs::remove(Path("ECRAN01.BMP"));
  EXPECT_EQ(folder.Find(Path("ECRAN01.bmp")), Path("ecran01.bmp"));
}

}  // namespace
}  // namespace pivex::engine
