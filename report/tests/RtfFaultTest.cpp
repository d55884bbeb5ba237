// The document on a disk that fills up or turns read-only: the failure names
// the document, the old document stays whole and no temporary file is left.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "report/RtfDocument.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestJpeg.h"

namespace pivex::report {
namespace {

using testsupport::ReadBytes;
using testsupport::ScratchFolder;
using testsupport::SmallFileSystem;
using testsupport::WriteBytes;

TEST(RtfFaults, DiskFullOrReadOnlyKeepsTheOldDocument) {
  const std::vector<std::uint8_t> old = {'{', '\\', 'r', 't', 'f', '1', ' ', 'o', 'l', 'd', '}'};
  struct Case {
    const char* what;
    std::function<void(SmallFileSystem&)> fault;
  };
  const Case cases[] = {
      // A filler leaves less room than the document of fifteen long names needs.
      {"disk full",
       [](SmallFileSystem& fs) {
         std::vector<std::uint8_t> filler(40 * 1024, 'x');
         WriteBytes(fs / "filler", filler);
       }},
      {"read-only", [](SmallFileSystem& fs) { ASSERT_TRUE(fs.MakeReadOnly()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallFileSystem fs("48k");
    PIVEX_REQUIRE_SMALL_FILE_SYSTEM(fs);
    const std::string prefix(200, 'E');
    for (int n = 1; n <= 99; n += 7)
      WriteBytes(fs / ("Rg" + prefix + (n < 10 ? "0" : "") + std::to_string(n) + ".jpg"), {});
    WriteBytes(fs / "Pivex.rtf", old);
    c.fault(fs);
    std::string current;
    try {
      CreateRtfDocument(true, fs.path(), "Rg" + prefix + "xx.BMP", current);
      ADD_FAILURE() << "the document was written";
    } catch (const engine::Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), "Impossible de créer le fichier " + fs / "Pivex.rtf");
    }
    EXPECT_EQ(ReadBytes(fs / "Pivex.rtf"), old);
    for (const std::string& name : ScratchFolder::Names(fs.path()))
      EXPECT_NE(name.rfind(".pivex", 0), 0u) << name;
  }
}

// An embedded document larger than the room left fails in the middle of a
// picture: it is the document that cannot be created, not the picture that
// cannot be read.
TEST(RtfFaults, DiskFullInAnEmbeddedPictureKeepsTheOldDocument) {
  SmallFileSystem fs("256k");
  PIVEX_REQUIRE_SMALL_FILE_SYSTEM(fs);
  const std::vector<std::uint8_t> jpeg = testsupport::Jpeg(300, 200, true);
  ASSERT_GT(jpeg.size(), 40000u);  // its hex is larger than the room left
  WriteBytes(fs / "RgECRAN01.jpg", jpeg);
  WriteBytes(fs / "RgECRAN02.jpg", jpeg);
  WriteBytes(fs / "Pivex.rtf", {'o', 'l', 'd'});
  WriteBytes(fs / "filler",
             std::vector<std::uint8_t>(256 * 1024 - 4 * 4096 - 2 * jpeg.size(), 'x'));
  std::string current;
  try {
    CreateRtfDocument(true, fs.path(), "RgECRANxx.BMP", current, DocumentPictures::kEmbedded);
    ADD_FAILURE() << "the document was written";
  } catch (const engine::Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "Impossible de créer le fichier " + fs / "Pivex.rtf");
  }
  EXPECT_EQ(ReadBytes(fs / "Pivex.rtf"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ScratchFolder::Names(fs.path()),
            (std::set<std::string>{"Pivex.rtf", "RgECRAN01.jpg", "RgECRAN02.jpg", "filler"}));
}

}  // namespace
}  // namespace pivex::report
