// The picture documents that pivex-batch writes, as the readers of this
// platform show them. One series holds crops of every awkward shape: a pixel,
// a column and a row of one pixel, a few pixels, as wide as the page, wider
// and taller than the page, an empty crop and a missing JPEG. LibreOffice and
// AbiWord convert the embedded document to PDF, where pdfimages lists each
// picture with its pixels and resolution, so its size on the page; pandoc and
// unrtf convert it to HTML, each picture a file of its own, which must be the
// crop's JPEG file byte for byte. The imported document shows no picture in
// LibreOffice, which is why the embedded one exists.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/MarkedPicture.h"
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
using testsupport::SpawnOptions;

// The text area of the document's page, in twips (A4 less its margins).
constexpr double kAreaWidth = 8706;
constexpr double kAreaHeight = 15278;

// Two opposite corners by colour, 0x00BBGGRR: red at the top left, magenta
// past the bottom right.
constexpr testsupport::Colour kRed = 255, kMagenta = 16711935;
const std::vector<std::string> kCornerColours = {"--hg-colour", std::to_string(kRed), "--bd-colour",
                                                 std::to_string(kMagenta)};

// A picture of the series: its crop's pixels (a width of 0: an empty crop)
// and the size the document gives it on the page, in twips; or no picture.
struct Entry {
  const char* number;
  std::int32_t width = 0, height = 0;
  std::int32_t goalWidth = 0, goalHeight = 0;
  bool missing = false;
};

const Entry kSeries[] = {
    {"01", 1, 1, 20, 20},
    {"02", 1, 300, 20, 6000},
    {"03", 300, 1, 6000, 20},
    {"04", 3, 2, 45, 30},
    // Taller than the page, with pictures after it.
    {"05", 100, 2000, 760, 15200},
    {"06", 0, 0, 0, 0, true},
    {"07", 580, 100, 8700, 1500},
    {"08", 1200, 800, 8706, 5804},
    {"09", 0, 5},
    {"10", 2500, 1500, 8706, 5224},
    {"11", 3, 2, 45, 30},
};

// The pictures the documents show, in order: the crops that are not empty.
std::vector<const Entry*> Shown() {
  std::vector<const Entry*> shown;
  for (const Entry& entry : kSeries) {
    if (!entry.missing && entry.width > 0) shown.push_back(&entry);
  }
  return shown;
}

// One picture of a `pdfimages -list` table.
struct ListedImage {
  std::int32_t width = 0, height = 0;
  double xPpi = 0, yPpi = 0;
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
    images.push_back(
        {std::stoi(field[3]), std::stoi(field[4]), std::stod(field[12]), std::stod(field[13])});
  }
  return images;
}

// The files that the <img> elements of an HTML page name, in order; an
// element may be broken over lines.
std::vector<std::string> ImageSources(const std::string& html) {
  std::vector<std::string> sources;
  const std::string source = "src=\"";
  for (std::size_t at = html.find("<img"); at != std::string::npos; at = html.find("<img", at)) {
    const std::size_t from = html.find(source, at) + source.size();
    const std::size_t end = html.find('"', from);
    if (from < source.size() || end == std::string::npos) {
      ADD_FAILURE() << "an <img> without its file: " << html.substr(at, 200);
      break;
    }
    sources.push_back(html.substr(from, end - from));
    at = end;
  }
  return sources;
}

class WordProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Entry& entry : kSeries) {
      if (entry.missing) continue;
      // The crop spans from the red pixel to the magenta one, which it
      // leaves out; the rest differs from one picture to the next.
      const int seed = std::stoi(entry.number);
      const testsupport::Background background = [seed](std::int32_t x, std::int32_t y) {
        const auto level = [](int v) { return static_cast<std::uint32_t>(20 + v % 200); };
        return level(x * 7 + seed * 40) | level(y * 5 + seed * 13) << 8 |
               level((x + y) * 3 + seed * 71) << 16;
      };
      testsupport::WriteBytes(
          folder_ / ("ECRAN" + std::string(entry.number) + ".bmp"),
          testsupport::MarkedBmp(entry.width + 5, entry.height + 7, background,
                                 {{2, 3, kRed}, {2 + entry.width, 3 + entry.height, kMagenta}}));
    }
  }

  ProgramRun Batch(const std::string& documentOption) const {
    std::vector<std::string> args = kCornerColours;
    args.push_back(documentOption);
    args.push_back(folder_ / "ECRAN01.bmp");
    return RunProgram(PIVEX_BATCH, args);
  }

  // Writes the embedded document; false (with a failure) when it cannot.
  bool WriteEmbedded() const {
    const ProgramRun run = Batch("--rtf-embedded");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    return run.exitCode == 0;
  }

  std::string JpegPath(const Entry& entry) const {
    return folder_ / ("RgECRAN" + std::string(entry.number) + ".jpg");
  }

  // A reader of the embedded document, run by `timeout` so that a hung one
  // is stopped, without a display and with a home of its own.
  ProgramRun RunReader(const std::string& program, std::vector<std::string> args,
                       const std::string& folder) const {
    const std::optional<std::string> timeout = FindProgram("timeout");
    EXPECT_TRUE(timeout.has_value());
    fs::create_directories(folder_ / "home");
    args.insert(args.begin(), {"-k", "10", "300", program});
    SpawnOptions options;
    options.folder = folder;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.set = {"HOME=" + folder_ / "home"};
    return RunProgram(timeout.value_or("timeout"), args, options);
  }

  // Each picture of an HTML conversion, in order, is its crop's JPEG file.
  void ExpectTheCropFiles(const std::vector<std::string>& files) const {
    const std::vector<const Entry*> shown = Shown();
    ASSERT_EQ(files.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(files[i]);
      const std::vector<std::uint8_t> jpeg = ReadBytes(JpegPath(*shown[i]));
      ASSERT_FALSE(jpeg.empty()) << shown[i]->number;
      EXPECT_EQ(ReadBytes(files[i]), jpeg) << shown[i]->number;
    }
  }

  const ScratchFolder folder_;
};

// Without a reader: the document's body, byte for byte. Each crop's JPEG file
// stands in its paragraph with its pixels and its size on the page; a
// missing one is its number, an empty one its import field. --rtf writes
// the import fields and no picture.
TEST_F(WordProcessorTest, TheEmbeddedDocumentHoldsEachCropFileInItsParagraph) {
  const ProgramRun imported = Batch("--rtf");
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const std::string importedDocument = ReadText(folder_ / "Pivex.rtf");
  EXPECT_EQ(importedDocument.find("\\pict"), std::string::npos);

  const ProgramRun embedded = Batch("--rtf-embedded");
  ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
  EXPECT_TRUE(embedded.out.ends_with("le fichier créé : " + folder_ / "Pivex.rtf" + "\n"))
      << embedded.out;
  std::string body;
  for (const Entry& entry : kSeries) {
    body += body.empty() ? "" : "\\par ";
    if (entry.missing) {
      body += std::to_string(std::stoi(entry.number)) + " ";
    } else if (entry.width == 0) {
      body += "{{\\field\\fldpriv{\\*\\fldinst{\\\\import RgECRAN" + std::string(entry.number) +
              ".jpg}}{\\fldrslt }}} ";
    } else {
      body += "{\\pict\\jpegblip\\picw" + std::to_string(entry.width) + "\\pich" +
              std::to_string(entry.height) + "\\picwgoal" + std::to_string(entry.goalWidth) +
              "\\pichgoal" + std::to_string(entry.goalHeight) +
              testsupport::HexLines(ReadBytes(JpegPath(entry))) + "}";
    }
    body += "\r\n\\par\r\n";
  }
  body += "\\par }}\r\n";
  const std::string document = ReadText(folder_ / "Pivex.rtf");
  // The header is the imported document's.
  const std::size_t header = importedDocument.find("{{\\field");
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(document.substr(0, header), importedDocument.substr(0, header));
  EXPECT_EQ(document.substr(header), body);
}

// LibreOffice: every picture, in order, inside the text area at the size the
// document gives it. The PDF holds a picture at its pixels, or at 300 pixels
// an inch where it has more (LibreOffice's export reduces it).
TEST_F(WordProcessorTest, LibreOfficeShowsEveryPictureOnThePageAndNoImportedOne) {
  const std::optional<std::string> soffice = FindProgram("soffice");
  const std::optional<std::string> pdfimages = FindProgram("pdfimages");
  if (!soffice) GTEST_SKIP() << "soffice is not installed (Debian: libreoffice-writer-nogui)";
  if (!pdfimages) GTEST_SKIP() << "pdfimages is not installed (Debian: poppler-utils)";

  // Both documents beside the crop files, where the imported one looks for them.
  ASSERT_EQ(Batch("--rtf").exitCode, 0);
  fs::rename(folder_ / "Pivex.rtf", folder_ / "Importe.rtf");
  ASSERT_TRUE(WriteEmbedded());

  // A profile of its own, so that no other LibreOffice (nor a second test)
  // shares or locks it.
  const ProgramRun converted =
      RunReader(*soffice,
                {"-env:UserInstallation=file://" + folder_ / "profile", "--headless", "--norestore",
                 "--convert-to", "pdf", "--outdir", folder_ / "pdf", folder_ / "Importe.rtf",
                 folder_ / "Pivex.rtf"},
                folder_.path());
  ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;
  for (const char* pdf : {"Importe.pdf", "Pivex.pdf"}) {
    ASSERT_TRUE(ReadText(folder_ / ("pdf/" + std::string(pdf))).starts_with("%PDF"))
        << pdf << " " << converted.out << converted.err;
  }

  const ProgramRun embedded = RunProgram(*pdfimages, {"-list", folder_ / "pdf/Pivex.pdf"});
  ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
  const std::vector<ListedImage> images = ListedImages(embedded.out);
  const std::vector<const Entry*> shown = Shown();
  ASSERT_EQ(images.size(), shown.size()) << embedded.out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Entry& entry = *shown[i];
    const ListedImage& image = images[i];
    SCOPED_TRACE(testing::Message()
                 << "RgECRAN" << entry.number << ".jpg, " << image.width << " x " << image.height
                 << " at " << image.xPpi << " x " << image.yPpi << " ppi");
    if (image.width != entry.width || image.height != entry.height) {
      EXPECT_EQ(image.xPpi, 300);
      EXPECT_LT(image.width, entry.width);
    }
    // The resolution is listed to the nearest unit: the size on the page
    // lies between the two sizes half a unit away.
    const auto printed = [](std::int32_t pixels, double ppi, double off) {
      return pixels * 1440.0 / (ppi + off);
    };
    EXPECT_LE(printed(image.width, image.xPpi, 0.5), kAreaWidth);
    EXPECT_LE(printed(image.height, image.yPpi, 0.5), kAreaHeight);
    // LibreOffice keeps a picture at least about 23 twips a side.
    EXPECT_GE(printed(image.width, image.xPpi, -0.5) + 4, entry.goalWidth);
    EXPECT_LE(printed(image.width, image.xPpi, 0.5) - 4, entry.goalWidth);
    EXPECT_GE(printed(image.height, image.yPpi, -0.5) + 4, entry.goalHeight);
    EXPECT_LE(printed(image.height, image.yPpi, 0.5) - 4, entry.goalHeight);
  }

  const ProgramRun imported = RunProgram(*pdfimages, {"-list", folder_ / "pdf/Importe.pdf"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_TRUE(ListedImages(imported.out).empty()) << imported.out;
}

// AbiWord: every picture, in order, at its pixels, on the page; none is lost
// after a thin or a tall one.
TEST_F(WordProcessorTest, AbiWordShowsEveryPicture) {
  const std::optional<std::string> abiword = FindProgram("abiword");
  const std::optional<std::string> pdfimages = FindProgram("pdfimages");
  if (!abiword) GTEST_SKIP() << "abiword is not installed (Debian: abiword)";
  if (!pdfimages) GTEST_SKIP() << "pdfimages is not installed (Debian: poppler-utils)";
  ASSERT_TRUE(WriteEmbedded());

  // Without a display AbiWord converts and ends.
  const ProgramRun converted =
      RunReader(*abiword, {"--to=pdf", "--to-name=" + folder_ / "Pivex.pdf", folder_ / "Pivex.rtf"},
                folder_.path());
  ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;
  ASSERT_TRUE(ReadText(folder_ / "Pivex.pdf").starts_with("%PDF")) << converted.err;

  const ProgramRun listed = RunProgram(*pdfimages, {"-list", folder_ / "Pivex.pdf"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  const std::vector<ListedImage> images = ListedImages(listed.out);
  const std::vector<const Entry*> shown = Shown();
  ASSERT_EQ(images.size(), shown.size()) << listed.out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i]->number);
    EXPECT_EQ(images[i].width, shown[i]->width);
    EXPECT_EQ(images[i].height, shown[i]->height);
    EXPECT_LE(images[i].width * 1440.0 / (images[i].xPpi + 0.5), kAreaWidth);
    EXPECT_LE(images[i].height * 1440.0 / (images[i].yPpi + 0.5), kAreaHeight);
  }
}

// pandoc: every picture, in order, byte for byte; none is dropped with a field.
TEST_F(WordProcessorTest, PandocGivesEveryCropFile) {
  const std::optional<std::string> pandoc = FindProgram("pandoc");
  if (!pandoc) GTEST_SKIP() << "pandoc is not installed (Debian: pandoc)";
  ASSERT_TRUE(WriteEmbedded());

  const ProgramRun converted = RunReader(
      *pandoc,
      {"-f", "rtf", "-t", "html", "--extract-media=" + folder_ / "media", folder_ / "Pivex.rtf"},
      folder_.path());
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  ExpectTheCropFiles(ImageSources(converted.out));
}

// unrtf: every picture, in order, byte for byte.
TEST_F(WordProcessorTest, UnrtfGivesEveryCropFile) {
  const std::optional<std::string> unrtf = FindProgram("unrtf");
  if (!unrtf) GTEST_SKIP() << "unrtf is not installed (Debian: unrtf)";
  ASSERT_TRUE(WriteEmbedded());

  // unrtf writes the pictures into the current folder, named in the page.
  const std::string html = folder_ / "html";
  fs::create_directories(html);
  const ProgramRun converted = RunReader(*unrtf, {"--html", folder_ / "Pivex.rtf"}, html);
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  std::vector<std::string> files;
  for (const std::string& source : ImageSources(converted.out))
    files.push_back(html + "/" + source);
  ExpectTheCropFiles(files);
}

}  // namespace
}  // namespace pivex::cli
