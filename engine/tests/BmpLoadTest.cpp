#include "engine/formats/bmp/BmpReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/crop/CropFiles.h"
#include "engine/picture/ShownPicture.h"
#include "engine/tests/BmpTestFile.h"
#include "tests/support/ScratchFolder.h"

// BMP files loaded from disk: read into the picture's rows straight from the
// file, with the outcome of decoding the file's bytes.
namespace pivex::engine {
namespace {

using testing::AllColours;
using testing::BmpTestFile;

class BmpLoad : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = folder_ / name;
    testsupport::WriteBytes(path, bytes);
    return path;
  }

  const testsupport::ScratchFolder folder_;
};

TEST_F(BmpLoad, LoadsAFileAsItsBytesDecode) {
  const std::vector<std::uint8_t> bytes = BmpTestFile{
      .width = 5,
      .height = 3,
      .bitCount = 4,
      .compression = 2,  // run-length, 4 bits
      .coloursUsed = 4,
      .table = {{0x40, 0x50, 0x60}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}},
      .data = {5, 0x12, 0, 0, 0, 3, 0x32, 0x10, 0,
               1}}.Bytes();
  const std::string path = Write("écran 01.bmp", bytes);
  const Picture loaded = LoadBmp(path);
  const Picture decoded = DecodeBmp(bytes);
  EXPECT_EQ(loaded.format(), decoded.format());
  EXPECT_EQ(AllColours(loaded), AllColours(decoded));
  EXPECT_EQ(loaded.height(), 3);

  Picture picture(PictureFormat{}, 2, 2);
  LoadBmp(Write("empty.bmp", {}), picture);
  EXPECT_TRUE(picture.empty());
}

// A file whose red mask is 0 loads, and its crop file carries the masks its
// pixels were read with.
TEST_F(BmpLoad, ARedMaskOfZeroIsWrittenAsTheUsualMasks) {
  const struct {
    std::uint16_t bitCount;
    std::array<std::uint32_t, 3> masks, written;
  } cases[] = {
      {16, {0, 0x7C00, 0x03E0}, {0xF800, 0x07E0, 0x001F}},
      {32, {0, 0, 0}, {0xFF0000, 0x00FF00, 0x0000FF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitCount);
    BmpTestFile file;
    file.width = 5;
    file.height = 2;
    file.bitCount = c.bitCount;
    file.compression = 3;
    file.masks = c.masks;
    std::mt19937 random(c.bitCount);
    file.data.resize(static_cast<std::size_t>(Picture::RowLength(5, c.bitCount)) * 2);
    for (std::uint8_t& byte : file.data) byte = static_cast<std::uint8_t>(random());
    const Picture picture = LoadBmp(Write("red0.bmp", file.Bytes()));

    ShownPicture shown;
    shown.Show(Picture(picture));
    WriteCropFiles(shown, folder_ / "Rgred01");
    const std::vector<std::uint8_t> crop = testsupport::ReadBytes(folder_ / "Rgred01.bmp");
    ASSERT_GE(crop.size(), 66u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(crop[54 + 4 * i] | (crop[55 + 4 * i] << 8) | (crop[56 + 4 * i] << 16) |
                    (std::uint32_t{crop[57 + 4 * i]} << 24),
                c.written[i]);
    }
    const Picture again = DecodeBmp(crop);
    EXPECT_EQ(again.format().redMask, c.written[0]);
    EXPECT_EQ(AllColours(again), AllColours(picture));
  }
}

// What a load gives: the failure's message, or the format, the size and
// every byte of the pixel memory, row padding included.
std::string Outcome(const std::function<Picture()>& load) {
  try {
    const Picture p = load();
    std::string out = std::to_string(p.width()) + "x" + std::to_string(p.height()) + " " +
                      std::to_string(p.format().bitCount) + " bits, " +
                      std::to_string(p.format().colourTable.size()) + " colours: ";
    out.append(reinterpret_cast<const char*>(p.data()), p.byteSize());
    return out;
  } catch (const Failure& failure) {
    return failure.what();
  }
}

// Uncompressed files are read into the picture's rows straight from the
// file; the outcome is that of decoding the file's bytes.
TEST_F(BmpLoad, LoadingAFileGivesWhatDecodingItsBytesGives) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const char* folder : {"g", "q", "b"}) {
    const std::filesystem::path path = std::filesystem::path(PIVEX_TEST_DATA) / "bmpsuite" / folder;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files.emplace_back(entry.path().filename().string(),
                         std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }
  }
  ASSERT_GT(files.size(), 50u);

  BmpTestFile padded;  // 5 pixels: 15 bytes and a pad byte that is not zero
  padded.width = 5;
  padded.height = 3;
  padded.data.assign(48, 0x5A);
  files.emplace_back("nonzero padding", padded.Bytes());
  BmpTestFile topDown = padded;
  topDown.height = -3;
  files.emplace_back("top-down", topDown.Bytes());
  BmpTestFile tall;  // more rows than one read call takes
  tall.width = 3;
  tall.height = 2500;
  for (int i = 0; i < 2500 * 12; ++i) tall.data.push_back(static_cast<std::uint8_t>(i * 7));
  files.emplace_back("2500 rows", tall.Bytes());
  BmpTestFile cut = tall;
  cut.data.resize(cut.data.size() - 1);
  files.emplace_back("cut in its last row", cut.Bytes());
  BmpTestFile farTable = padded;  // a table reaching past the first 64 KiB
  farTable.coloursUsed = 20000;
  farTable.table.assign(20000, TableColour{1, 2, 3});
  files.emplace_back("table past 64 KiB", farTable.Bytes());
  // Read in chunks: a table, and run-length data, longer than one chunk, each
  // entry and run different, runs across the chunks' edges.
  BmpTestFile longTable = padded;
  longTable.coloursUsed = 100003;
  for (std::uint32_t i = 0; i < longTable.coloursUsed; ++i)
    longTable.table.push_back(TableColour{static_cast<std::uint8_t>(i),
                                          static_cast<std::uint8_t>(i >> 8),
                                          static_cast<std::uint8_t>(i >> 16)});
  files.emplace_back("table of 400 KB", longTable.Bytes());
  longTable.data.resize(47);
  files.emplace_back("table of 400 KB, pixels cut short", longTable.Bytes());
  BmpTestFile longRuns;
  longRuns.width = 1001;
  longRuns.height = 700;
  longRuns.bitCount = 8;
  longRuns.compression = 1;  // run-length, 8 bits
  for (int y = 0; y < longRuns.height; ++y) {
    for (int x = 0; x < 1001; x += 143) {
      longRuns.data.insert(longRuns.data.end(), {0, 143});  // 143 pixels as they stand
      for (int i = 0; i < 143; ++i) longRuns.data.push_back(static_cast<std::uint8_t>(x + y + i));
      longRuns.data.push_back(0);  // to an even length
    }
    longRuns.data.insert(longRuns.data.end(), {0, 0});  // end of line
  }
  files.emplace_back("run-length data of 700 KB", longRuns.Bytes());
  longRuns.data.resize(longRuns.data.size() / 2 + 1);
  files.emplace_back("run-length data of 700 KB, cut in a run", longRuns.Bytes());

  for (const auto& [name, bytes] : files) {
    const std::string path = Write("file.bmp", bytes);
    EXPECT_EQ(Outcome([&] { return LoadBmp(path); }), Outcome([&] { return DecodeBmp(bytes); }))
        << name;
  }
}

TEST_F(BmpLoad, WhatIsNoRegularFileCannotBeOpened) {
  const std::string missing = folder_ / "absent.bmp";
  const std::string pipe = folder_ / "pipe.bmp";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string link = folder_ / "link.bmp";
  ASSERT_EQ(symlink(missing.c_str(), link.c_str()), 0);
  for (const std::string& path : {missing, folder_.path().string(), pipe, link}) {
    Picture picture(PictureFormat{}, 2, 2);
    try {
      LoadBmp(path, picture);
      ADD_FAILURE() << path << ": loaded";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), "Impossible d'ouvrir le fichier " + path);
    }
    EXPECT_TRUE(picture.empty()) << path;
  }
}

TEST_F(BmpLoad, LoadFailuresCarryTheDecodersMessage) {
  Picture picture(PictureFormat{}, 2, 2);
  const std::string path = Write("short.bmp", {'B', 'M', 1, 2});
  try {
    LoadBmp(path, picture);
    ADD_FAILURE() << "loaded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), messages::kStreamReadError);
  }
  EXPECT_TRUE(picture.empty());
}

}  // namespace
}  // namespace pivex::engine
