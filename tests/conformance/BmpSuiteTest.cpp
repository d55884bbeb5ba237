// The BMP reader and the pixel read against the BMP conformance suite in
// tests/data/bmpsuite. The suite's reference pictures are PNG files, decoded
// here with QImage; Qt serves this test only, never the engine.

#include <gtest/gtest.h>
#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/formats/bmp/BmpReader.h"
#include "engine/picture/PixelRead.h"

namespace pivex::engine {
namespace {

const std::filesystem::path kSuite = std::filesystem::path(PIVEX_TEST_DATA) / "bmpsuite";

struct Entry {
  std::string file;       // e.g. "g/pal8.bmp"
  std::string kind;       // good, questionable, bad, not-bmp
  std::string reference;  // "-" when none
};

std::vector<Entry> Manifest() {
  std::vector<Entry> entries;
  std::ifstream in(kSuite / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry e;
    if (std::getline(fields, e.file, '\t') && std::getline(fields, e.kind, '\t') &&
        std::getline(fields, e.reference, '\t'))
      entries.push_back(e);
  }
  return entries;
}

// Questionable files that this reader loads, but whose listed reference shows
// something that a plain reader does not do:
//
// | file              | compared with             | why                                     |
// |-------------------|---------------------------|-----------------------------------------|
// | q/pal4rlecut.bmp  | reference/pal4rlecut-0    | pixels that no run sets keep colour     |
// | q/pal4rletrns.bmp | reference/pal4rletrns-0   | index 0, where the listed reference     |
// | q/pal8rlecut.bmp  | reference/pal8rlecut-0    | shows a background colour of its own    |
// | q/pal8rletrns.bmp | reference/pal8rletrns-0   |                                         |
// | q/rgb24prof2.bmp  | nothing                   | its embedded colour profile exchanges   |
// |                   |                           | red and green; the reference applies    |
// |                   |                           | it, the reader keeps the stored colours |
//
// Pixels that a reference shows fully transparent have no colour to compare:
// the reader takes no alpha, so the alpha pictures (q/rgba*, rgb32fakealpha,
// rgb16faketrns) are compared where the reference is not transparent.
struct OtherReference {
  const char* file;
  const char* reference;  // nullptr: not compared
};
constexpr OtherReference kOtherReferences[] = {
    {"q/pal4rlecut.bmp", "reference/pal4rlecut-0.png"},
    {"q/pal4rletrns.bmp", "reference/pal4rletrns-0.png"},
    {"q/pal8rlecut.bmp", "reference/pal8rlecut-0.png"},
    {"q/pal8rletrns.bmp", "reference/pal8rletrns-0.png"},
    {"q/rgb24prof2.bmp", nullptr},
};

// The reference a loaded questionable file is compared with, "" for none.
std::string ReferenceFor(const Entry& entry) {
  for (const OtherReference& other : kOtherReferences)
    if (entry.file == other.file) return other.reference ? other.reference : "";
  return entry.reference == "-" ? "" : entry.reference;
}

bool IsLoaderMessage(const std::string& message) {
  return message == messages::kInvalidBitmap || message == messages::kStreamReadError ||
         message == messages::kSystemResources;
}

// Channels of other than 8 bits may differ by one unit from the reference,
// which scales them its own way.
int Tolerance(const PictureFormat& format) {
  if (format.bitCount != 16 && format.bitCount != 32) return 0;
  const ChannelMasks masks = EffectiveMasks(format);
  for (std::uint32_t mask : {masks.red, masks.green, masks.blue})
    if (std::popcount(mask) != 8) return 1;
  return 0;
}

void ExpectColours(const Picture& picture, const std::filesystem::path& referencePath) {
  QImage reference(QString::fromStdString(referencePath.string()));
  ASSERT_FALSE(reference.isNull()) << referencePath;
  reference = reference.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(picture.width(), reference.width());
  ASSERT_EQ(picture.height(), reference.height());
  const int tolerance = Tolerance(picture.format());
  int wrong = 0;
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const QRgb expected = reference.pixel(x, y);
      if (qAlpha(expected) == 0) continue;
      const std::int32_t colour = ReadPixel(picture, x, y);
      const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
      if (std::abs(red - qRed(expected)) <= tolerance &&
          std::abs(green - qGreen(expected)) <= tolerance &&
          std::abs(blue - qBlue(expected)) <= tolerance)
        continue;
      if (++wrong <= 5)
        ADD_FAILURE() << "at " << x << "," << y << ": read " << red << " " << green << " " << blue
                      << ", reference " << qRed(expected) << " " << qGreen(expected) << " "
                      << qBlue(expected) << " alpha " << qAlpha(expected);
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ from " << referencePath;
}

// The width and height that a file's header declares.
std::pair<std::int64_t, std::int64_t> DeclaredSize(const std::vector<std::uint8_t>& bytes) {
  const auto u16 = [&](std::size_t at) { return std::int64_t{bytes[at]} | (bytes[at + 1] << 8); };
  const auto i32 = [&](std::size_t at) {
    return std::int64_t{
        static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                  (static_cast<std::uint32_t>(bytes[at + 3]) << 24))};
  };
  if (bytes.size() >= 26 && bytes[14] == 12) return {u16(18), u16(20)};
  if (bytes.size() >= 26) return {std::abs(i32(18)), std::abs(i32(22))};
  return {-1, -1};
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.file;
}

class BmpSuite : public ::testing::TestWithParam<Entry> {};

TEST_P(BmpSuite, LoadsOrFailsAsItsClassSays) {
  const Entry& entry = GetParam();
  const std::filesystem::path path = kSuite / entry.file;
  Picture picture;
  std::string failure;
  try {
    LoadBmp(path.string(), picture);
  } catch (const Failure& f) {
    failure = f.what();
    EXPECT_TRUE(picture.empty());
  }

  if (entry.kind == "good") {
    ASSERT_EQ(failure, "");
    ExpectColours(picture, kSuite / entry.reference);
  } else if (entry.kind == "questionable") {
    if (!failure.empty()) {
      EXPECT_TRUE(IsLoaderMessage(failure)) << failure;
    } else if (const std::string reference = ReferenceFor(entry); !reference.empty()) {
      ExpectColours(picture, kSuite / reference);
    }
  } else if (entry.kind == "bad") {
    if (!failure.empty()) {
      EXPECT_TRUE(IsLoaderMessage(failure)) << failure;
    } else {
      const auto [width, height] = DeclaredSize(FileBytes(path));
      EXPECT_EQ(picture.width(), width);
      EXPECT_EQ(picture.height(), height);
    }
  } else {
    EXPECT_EQ(failure, messages::kInvalidBitmap);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpSuite, ::testing::ValuesIn(Manifest()),
                         [](const ::testing::TestParamInfo<Entry>& param) {
                           std::string name = param.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(BmpSuiteManifest, ListsEveryFileOfTheSuite) {
  std::set<std::string> listed;
  for (const Entry& entry : Manifest()) {
    listed.insert(entry.file);
    if (const std::string reference = ReferenceFor(entry); !reference.empty()) {
      EXPECT_TRUE(std::filesystem::exists(kSuite / reference)) << reference;
    }
  }
  std::set<std::string> present;
  for (const char* folder : {"g", "q", "b", "x"})
    for (const auto& file : std::filesystem::directory_iterator(kSuite / folder))
      present.insert(std::string(folder) + "/" + file.path().filename().string());
  EXPECT_FALSE(present.empty());
  EXPECT_EQ(listed, present);
}

}  // namespace
}  // namespace pivex::engine
