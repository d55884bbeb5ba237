// The picture documents that pivex-batch writes, as a word processor of this
// platform shows them: LibreOffice converts them to PDF, and pdfimages lists
// the pictures of the PDF. The embedded document shows every crop at its
// pixel size; the imported one shows none, which is why the embedded one
// exists.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/BmpReader.h"
#include "engine/BmpWriter.h"
#include "engine/Picture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Spawn.h"
#include "tests/support/TestJpeg.h"

namespace pivex::cli {
namespace {

namespace fs = std::filesystem;
using testsupport::FindProgram;
using testsupport::ProgramRun;
using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::RunProgram;
using testsupport::ScratchFolder;

// The four corners by colour, 0x00BBGGRR: red, green, blue, magenta.
const std::vector<std::string> kCornerColours = {"--hg-colour", "255",         "--hd-colour",
                                                 "65280",       "--bg-colour", "16711680",
                                                 "--bd-colour", "16711935"};

struct Rect {
  std::int32_t left, top, right, bottom;
};

// A 120 x 90 picture, soft colours with a few stripes, the corner markers at
// the corners of `rect`.
engine::Picture FramedPicture(const Rect& rect) {
  engine::Picture picture(engine::PictureFormat{}, 120, 90);
  for (std::int32_t y = 0; y < 90; ++y) {
    for (std::int32_t x = 0; x < 120; ++x) {
      std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * 3;
      const bool stripe = (x / 8 + y / 8) % 3 == 0;
      p[0] = static_cast<std::uint8_t>(stripe ? 60 : 200);           // blue
      p[1] = static_cast<std::uint8_t>(100 + x);                     // green
      p[2] = static_cast<std::uint8_t>(stripe ? 180 : 120 + y / 2);  // red
    }
  }
  const auto mark = [&](std::int32_t x, std::int32_t y, std::uint8_t b, std::uint8_t g,
                        std::uint8_t r) {
    std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
  };
  mark(rect.left, rect.top, 0, 0, 255);
  mark(rect.right, rect.top, 0, 255, 0);
  mark(rect.left, rect.bottom, 255, 0, 0);
  mark(rect.right, rect.bottom, 255, 0, 255);
  return picture;
}

class WordProcessorTest : public ::testing::Test {
 protected:
  // ECRAN01, ECRAN02 and ECRAN04: three crops of different sizes and a gap.
  void SetUp() override {
    const std::pair<const char*, Rect> series[] = {
        {"ECRAN01.bmp", {10, 5, 90, 65}},
        {"ECRAN02.bmp", {20, 10, 60, 80}},
        {"ECRAN04.bmp", {5, 5, 115, 35}},
    };
    for (const auto& [name, rect] : series) {
      const engine::Picture picture = FramedPicture(rect);
      std::vector<std::uint8_t> bytes;
      engine::EncodeBmp(picture, picture.width(), picture.height(), bytes);
      testsupport::WriteBytes(folder_ / name, bytes);
    }
  }

  ProgramRun Batch(const std::string& documentOption) const {
    std::vector<std::string> args = kCornerColours;
    args.push_back(documentOption);
    args.push_back(folder_ / "ECRAN01.bmp");
    return RunProgram(PIVEX_BATCH, args);
  }

  // The pixel size of each crop, as its BMP file holds it.
  std::multiset<std::pair<std::int32_t, std::int32_t>> CropSizes() const {
    std::multiset<std::pair<std::int32_t, std::int32_t>> sizes;
    for (const char* number : {"01", "02", "04"}) {
      const engine::Picture crop =
          engine::LoadBmp(folder_ / (std::string("RgECRAN") + number + ".bmp"));
      sizes.insert({crop.width(), crop.height()});
    }
    return sizes;
  }

  const ScratchFolder folder_;
};

// Without a word processor: each field's result holds its crop file's own
// bytes after the crop's size; --rtf writes no picture at all.
TEST_F(WordProcessorTest, TheEmbeddedDocumentHoldsEachCropFile) {
  const ProgramRun imported = Batch("--rtf");
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(ReadText(folder_ / "Pivex.rtf").find("\\pict"), std::string::npos);

  const ProgramRun embedded = Batch("--rtf-embedded");
  ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
  EXPECT_TRUE(embedded.out.ends_with("le fichier créé : " + folder_ / "Pivex.rtf" + "\n"))
      << embedded.out;
  const std::string document = ReadText(folder_ / "Pivex.rtf");
  for (const char* number : {"01", "02", "04"}) {
    const std::string base = folder_ / (std::string("RgECRAN") + number);
    const engine::Picture crop = engine::LoadBmp(base + ".bmp");
    const std::string w = std::to_string(crop.width()), h = std::to_string(crop.height());
    const std::string field = "{\\\\import RgECRAN" + std::string(number) +
                              ".jpg}}{\\fldrslt {\\pict\\jpegblip\\picw" + w + "\\pich" + h +
                              "\\picwgoal" + std::to_string(crop.width() * 15) + "\\pichgoal" +
                              std::to_string(crop.height() * 15) +
                              testsupport::HexLines(ReadBytes(base + ".jpg")) + "}}}} \r\n";
    EXPECT_NE(document.find(field), std::string::npos) << number;
  }
  EXPECT_NE(document.find("\r\n\\par 3 \r\n"), std::string::npos);
  EXPECT_TRUE(document.ends_with("\r\n\\par }}\r\n"));
}

// One picture of a `pdfimages -list` table.
struct ListedImage {
  std::int32_t width = 0, height = 0;
  std::string xPpi, yPpi;
};

std::vector<ListedImage> ListedImages(const std::string& table) {
  std::vector<ListedImage> images;
  std::istringstream lines(table);
  std::string line;
  for (int header = 0; header < 2 && std::getline(lines, line); ++header) {
  }
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> field;
    for (std::string f; fields >> f;) field.push_back(f);
    if (field.size() < 14) {
      ADD_FAILURE() << "unexpected line of pdfimages: " << line;
      continue;
    }
    images.push_back({std::stoi(field[3]), std::stoi(field[4]), field[12], field[13]});
  }
  return images;
}

TEST_F(WordProcessorTest, LibreOfficeShowsTheEmbeddedPicturesAndNoImportedOne) {
  const std::optional<std::string> soffice = FindProgram("soffice");
  const std::optional<std::string> pdfimages = FindProgram("pdfimages");
  const std::optional<std::string> timeout = FindProgram("timeout");
  if (!soffice) GTEST_SKIP() << "soffice is not installed (Debian: libreoffice-writer-nogui)";
  if (!pdfimages) GTEST_SKIP() << "pdfimages is not installed (Debian: poppler-utils)";
  ASSERT_TRUE(timeout.has_value());

  // Both documents beside the crop files, where the imported one looks for them.
  ASSERT_EQ(Batch("--rtf").exitCode, 0);
  fs::rename(folder_ / "Pivex.rtf", folder_ / "Importe.rtf");
  ASSERT_EQ(Batch("--rtf-embedded").exitCode, 0);

  // A profile of its own, so that no other LibreOffice (nor a second test)
  // shares or locks it; a hung conversion is stopped.
  const ProgramRun converted = RunProgram(
      *timeout, {"-k", "10", "240", *soffice, "-env:UserInstallation=file://" + folder_ / "profile",
                 "--headless", "--norestore", "--convert-to", "pdf", "--outdir", folder_ / "pdf",
                 folder_ / "Importe.rtf", folder_ / "Pivex.rtf"});
  ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;
  for (const char* pdf : {"Importe.pdf", "Pivex.pdf"}) {
    ASSERT_TRUE(ReadText(folder_ / ("pdf/" + std::string(pdf))).starts_with("%PDF"))
        << pdf << " " << converted.out << converted.err;
  }

  const ProgramRun embedded = RunProgram(*pdfimages, {"-list", folder_ / "pdf/Pivex.pdf"});
  ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
  std::multiset<std::pair<std::int32_t, std::int32_t>> shown;
  for (const ListedImage& image : ListedImages(embedded.out)) {
    shown.insert({image.width, image.height});
    // Shown at 96 pixels an inch, the size of the document's goal.
    EXPECT_EQ(image.xPpi, "96") << embedded.out;
    EXPECT_EQ(image.yPpi, "96") << embedded.out;
  }
  EXPECT_EQ(shown, CropSizes()) << embedded.out;

  const ProgramRun imported = RunProgram(*pdfimages, {"-list", folder_ / "pdf/Importe.pdf"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_TRUE(ListedImages(imported.out).empty()) << imported.out;
}

}  // namespace
}  // namespace pivex::cli
