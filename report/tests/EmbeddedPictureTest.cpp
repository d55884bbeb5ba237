#include "report/EmbeddedPicture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Interruption.h"
#include "report/JpegFrame.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestJpeg.h"

namespace pivex::report {
namespace {

using testsupport::HexLines;
using testsupport::Jpeg;
using testsupport::ScratchFolder;
using testsupport::WriteBytes;

// A file holding `bytes`, open for reading.
class OpenFile {
 public:
  explicit OpenFile(const std::vector<std::uint8_t>& bytes) {
    WriteBytes(folder_ / "picture.jpg", bytes);
    fd_ = open((folder_ / "picture.jpg").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(fd_); }
  int fd() const { return fd_; }

 private:
  ScratchFolder folder_;
  int fd_ = -1;
};

std::vector<std::uint8_t> Cat(std::vector<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The file less its first two bytes (the start-of-image marker).
std::vector<std::uint8_t> AfterStart(const std::vector<std::uint8_t>& jpeg) {
  return {jpeg.begin() + 2, jpeg.end()};
}

TEST(JpegFrame, SizeOfTheFrameWhateverComesBeforeIt) {
  const std::vector<std::uint8_t> jpeg = Jpeg(37, 21);
  std::vector<std::uint8_t> longSegment = {0xFF, 0xE1, 0xFF, 0xF0};  // APP1 of 65520 bytes
  longSegment.resize(2 + 0xFFF0, 0xFF);  // its content full of marker-like bytes
  // A progressive frame (SOF2) of 640 x 480, of 16 bits a side.
  const std::vector<std::uint8_t> progressive = {0xFF, 0xD8, 0xFF, 0xC2, 0, 11,   8, 0x01,
                                                 0xE0, 0x02, 0x80, 1,    1, 0x11, 0};
  // SOF0 of 65500 x 1 after fill bytes, a stand-alone RST0 and a DHT
  // segment, whose code C4 shares the range of the frame markers.
  const std::vector<std::uint8_t> wide = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD0, 0xFF,
                                          0xC4, 0,    3,    0,    0xFF, 0xC0, 0,
                                          11,   8,    0,    1,    0xFF, 0xDC, 1};
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<PixelSize> size;
  } cases[] = {
      {"the program's own JPEG file", jpeg, PixelSize{37, 21}},
      {"after a long segment", Cat({{0xFF, 0xD8}, longSegment, AfterStart(jpeg)}),
       PixelSize{37, 21}},
      {"a progressive frame", progressive, PixelSize{640, 480}},
      {"after fill bytes", wide, PixelSize{65500, 1}},
      {"an empty file", {}, std::nullopt},
      {"not a JPEG file", {'B', 'M', 0xFF, 0xC0, 0, 11, 8, 0, 5, 0, 5}, std::nullopt},
      {"cut short in the frame", {jpeg.begin(), jpeg.begin() + 160}, std::nullopt},
      {"cut short in a segment", Cat({{0xFF, 0xD8}, {longSegment.begin(), longSegment.end() - 9}}),
       std::nullopt},
      {"the picture data before any frame",
       {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xC0, 0, 11, 8},
       std::nullopt},
      {"a byte where a marker belongs",
       {0xFF, 0xD8, 0x00, 0xFF, 0xC0, 0, 11, 8, 0, 5, 0, 5},
       std::nullopt},
      {"a frame of no height",
       {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 5, 1, 1, 0x11, 0},
       std::nullopt},
      {"a segment length below its own two bytes",
       {0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0xFF, 0xC0},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OpenFile file(c.bytes);
    EXPECT_EQ(JpegFrameSize(file.fd()), c.size);
  }
}

std::string Embedded(int fd, bool* embedded = nullptr) {
  std::string text;
  const bool result = WriteEmbeddedJpeg(
      fd, [&](std::span<const std::uint8_t> bytes) { text.append(bytes.begin(), bytes.end()); });
  if (embedded != nullptr) *embedded = result;
  return text;
}

// A stop request ends the search for the frame within a few MiB, however
// many fill bytes come before it.
TEST(JpegFrame, AStopRequestEndsALongRunOfFillBytes) {
  std::vector<std::uint8_t> bytes((std::size_t{24} << 20) + 2, 0xFF);
  bytes[1] = 0xD8;
  const std::vector<std::uint8_t> frame = {0xC0, 0, 11, 8, 0, 7, 0, 9, 1, 1, 0x11, 0};
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  const OpenFile file(bytes);
  // Read to its end, the file gives its frame.
  EXPECT_EQ(JpegFrameSize(file.fd()), (PixelSize{9, 7}));

  engine::RequestInterruption(SIGTERM);
  try {
    JpegFrameSize(file.fd());
    ADD_FAILURE() << "the search went on to the frame";
  } catch (const engine::Interrupted& interrupted) {
    EXPECT_EQ(interrupted.signal(), SIGTERM);
  }
  engine::ClearInterruption();
}

TEST(EmbeddedPicture, TheFileInHexAfterItsSizes) {
  const struct {
    std::int32_t width, height;
    bool noisy;
    const char* sizes;
  } cases[] = {
      {37, 21, false, R"(\picw37\pich21\picwgoal555\pichgoal315)"},
      // Goal sizes fitted to the page: at least 20 twips a side, at most
      // the text area's width.
      {1, 1, false, R"(\picw1\pich1\picwgoal20\pichgoal20)"},
      {1200, 80, false, R"(\picw1200\pich80\picwgoal8706\pichgoal580)"},
      // Several chunks of reading: the lines go on across them.
      {480, 320, true, R"(\picw480\pich320\picwgoal7200\pichgoal4800)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sizes);
    const std::vector<std::uint8_t> jpeg = Jpeg(c.width, c.height, c.noisy);
    const OpenFile file(jpeg);
    bool embedded = false;
    const std::string text = Embedded(file.fd(), &embedded);
    EXPECT_TRUE(embedded);
    EXPECT_EQ(text, std::string(R"({\pict\jpegblip)") + c.sizes + HexLines(jpeg) + "}");
    if (c.noisy) {
      EXPECT_GT(jpeg.size(), 2u * 65536u);
    }
  }
}

TEST(EmbeddedPicture, AFileWithoutFrameGivesNothing) {
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'n', 'o', 'n', '\n'}}) {
    const OpenFile file(bytes);
    bool embedded = true;
    EXPECT_EQ(Embedded(file.fd(), &embedded), "");
    EXPECT_FALSE(embedded);
  }
}

}  // namespace
}  // namespace pivex::report
