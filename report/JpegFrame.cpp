#include "report/JpegFrame.h"

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/base/Interruption.h"
#include "engine/files/RegularFile.h"

namespace pivex::report {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;

// The frame headers SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC),
// which share their range.
bool IsStartOfFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM and RST0 to RST7.
bool StandsAlone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// How much of the file is read between two looks at a stop request: a file
// can hold any number of fill bytes before its frame.
constexpr std::size_t kBytesBetweenStopChecks = std::size_t{4} << 20;

// Reads the file by position through a small window of it, so that a run of
// fill bytes costs no system call a byte.
class PositionalReader {
 public:
  explicit PositionalReader(int fd) : fd_(fd) {}

  // Reads `size` bytes at `offset`; false when the file ends before them.
  bool Read(off_t offset, std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
      if (offset < windowStart_ || offset >= windowStart_ + windowLength_) {
        if (!Fill(offset)) return false;
      }
      const auto at = static_cast<std::size_t>(offset - windowStart_);
      const std::size_t count = std::min(size, static_cast<std::size_t>(windowLength_) - at);
      std::copy_n(window_ + at, count, bytes);
      bytes += count;
      size -= count;
      offset += static_cast<off_t>(count);
    }
    return true;
  }

 private:
  bool Fill(off_t offset) {
    readSinceCheck_ += sizeof window_;
    if (readSinceCheck_ >= kBytesBetweenStopChecks) {
      readSinceCheck_ = 0;
      engine::CheckInterruption();
    }
    const std::size_t got =
        engine::ReadAt(fd_, window_, sizeof window_, static_cast<std::uint64_t>(offset));
    windowStart_ = offset;
    windowLength_ = static_cast<off_t>(got);
    return got > 0;
  }

  int fd_;
  std::uint8_t window_[4096];
  off_t windowStart_ = 0;
  off_t windowLength_ = 0;
  std::size_t readSinceCheck_ = 0;
};

std::uint16_t BigEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one walk over the markers
std::optional<PixelSize> JpegFrameSize(int fd) {
  PositionalReader file(fd);
  std::uint8_t start[2];
  if (!file.Read(0, start, 2) || start[0] != kMarkerPrefix || start[1] != kStartOfImage) {
    return std::nullopt;
  }
  off_t offset = 2;
  for (;;) {
    // A marker: 0xFF, any number of 0xFF fill bytes, the marker code.
    std::uint8_t byte = 0;
    if (!file.Read(offset, &byte, 1) || byte != kMarkerPrefix) return std::nullopt;
    do {
      if (!file.Read(++offset, &byte, 1)) return std::nullopt;
    } while (byte == kMarkerPrefix);
    const std::uint8_t marker = byte;
    ++offset;
    if (StandsAlone(marker)) continue;
    // The picture data begins, or the picture ends, before any frame.
    if (marker == kEndOfImage || marker == kStartOfScan || marker == 0) return std::nullopt;

    std::uint8_t length[2];
    if (!file.Read(offset, length, 2)) return std::nullopt;
    const std::uint16_t segmentLength = BigEndian16(length);  // the length bytes included
    if (segmentLength < 2) return std::nullopt;
    if (IsStartOfFrame(marker)) {
      std::uint8_t frame[5];  // precision, height, width
      if (segmentLength < 2 + 5 || !file.Read(offset + 2, frame, 5)) return std::nullopt;
      const PixelSize size{BigEndian16(frame + 3), BigEndian16(frame + 1)};
      // A height of 0 is given later in the data (DNL): no size to tell.
      if (size.width == 0 || size.height == 0) return std::nullopt;
      return size;
    }
    offset += segmentLength;
  }
}

}  // namespace pivex::report
