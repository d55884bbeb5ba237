#include "engine/formats/png/PngDataBound.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace pivex::engine {
inline namespace formats {
inline namespace png {

namespace {

// What a stream can make beyond 1032 bytes a byte: the literals before its
// first match, a block's last bits; far more than these take.
constexpr std::uint64_t kStreamOverhead = 1024;
constexpr std::uint64_t kMostInflation = 1032;

// The chunk headers read at once.
constexpr std::size_t kHeaderWindow = 4096;

constexpr std::uint32_t kIdat = 0x49444154;  // "IDAT"
constexpr std::uint32_t kIend = 0x49454E44;  // "IEND"

unsigned Channels(std::uint8_t colourType) {
  switch (colourType) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

std::uint64_t FilteredPictureBytes(std::uint32_t width, std::uint32_t height,
                                   std::uint8_t colourType, std::uint8_t depth, bool interlaced) {
  const unsigned channels = Channels(colourType);
  if (channels == 0 || depth == 0 || depth > 16) return 0;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  // A row of w < 2^31 samples of at most 64 bits takes less than 2^34
  // bytes; h of them may not fit.
  auto rows = [&](std::uint64_t w, std::uint64_t h) -> std::uint64_t {
    if (w == 0 || h == 0) return 0;
    const std::uint64_t row = 1 + (w * channels * depth + 7) / 8;
    return h > kMost / row ? kMost : h * row;
  };
  if (!interlaced) return rows(width, height);
  // The seven passes of Adam7: where each starts and the steps it takes.
  static constexpr std::uint64_t kX[7] = {0, 4, 0, 2, 0, 1, 0}, kY[7] = {0, 0, 4, 0, 2, 0, 1},
                                 kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  std::uint64_t total = 0;
  for (int pass = 0; pass < 7; ++pass) {
    const std::uint64_t w = width > kX[pass] ? (width - kX[pass] + kDx[pass] - 1) / kDx[pass] : 0;
    const std::uint64_t h = height > kY[pass] ? (height - kY[pass] + kDy[pass] - 1) / kDy[pass] : 0;
    const std::uint64_t passBytes = rows(w, h);
    total = passBytes > kMost - total ? kMost : total + passBytes;
  }
  return total;
}

std::uint64_t LeastCompressedBytes(std::uint64_t filtered) {
  if (filtered <= kStreamOverhead) return 0;
  const std::uint64_t beyond = filtered - kStreamOverhead;
  return beyond / kMostInflation + (beyond % kMostInflation != 0 ? 1 : 0);
}

std::uint64_t PictureDataBytes(const ReadFileAt& read, std::uint64_t fileSize,
                               std::uint64_t enough) {
  std::vector<std::uint8_t> window(kHeaderWindow);
  std::uint64_t windowAt = 0;
  std::size_t windowLength = 0;
  std::uint64_t at = 8;  // after the signature
  std::uint64_t total = 0;
  bool inData = false;
  while (total < enough && at + 8 <= fileSize) {
    if (at < windowAt || at + 8 > windowAt + windowLength) {
      windowAt = at;
      windowLength = read(window.data(), window.size(), at);
      if (windowLength < 8) break;
    }
    const std::uint8_t* header = window.data() + (at - windowAt);
    const std::uint32_t length = BigEndian32(header);
    const std::uint32_t type = BigEndian32(header + 4);
    if (length > 0x7FFFFFFFu) break;  // no PNG chunk is longer
    const std::uint64_t dataAt = at + 8;
    if (type == kIdat) {
      total += std::min<std::uint64_t>(length, fileSize - dataAt);
      inData = true;
    } else if (inData || type == kIend) {
      break;  // the picture data is over
    }
    at = dataAt + length + 4;
  }
  return total;
}

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
