#include "engine/formats/png/PngImageData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "engine/formats/png/PngReader.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/picture/SearchVectors.h"
#include "tests/support/PngBytes.h"

namespace pivex::engine {
namespace {

using testsupport::BigEndian32;
using testsupport::PngLayout;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 400;

// A drawn screenshot as RGB samples: a desktop, a title bar, lines of
// "text" (short dark runs), a panel shaded from top to bottom, a dithered
// strip (pixels in a checkerboard) and a photo, smooth with some grain,
// large enough that its stream takes several chunks.
std::vector<std::uint8_t> ScreenshotSamples() {
  std::vector<std::uint8_t> s(std::size_t{kWidth} * kHeight * 3);
  std::uint32_t state = 7;
  auto random = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = s.data() + (std::size_t{y} * kWidth + x) * 3;
      unsigned r = 236, g = 238, b = 242;
      if (y < 22) {
        r = 40, g = 60, b = 110;
      } else if (x >= 20 && x < 260 && y >= 40 && y < 340 && (y - 40) % 14 < 9 &&
                 (x * 7 + y * 3) % 23 < 15) {
        r = g = b = 30;
      } else if (x >= 20 && x < 260 && y >= 350 && y < 380) {
        r = g = b = (x + y) % 2 == 0 ? 0 : 100;
      } else if (x >= 280 && x < 360 && y >= 40) {
        r = 90 + y / 4, g = 120 + y / 5, b = 200 - y / 4;
      } else if (x >= 380 && x < 620 && y >= 60 && y < 300) {
        const double u = (x - 380) / 240.0, v = (y - 60) / 240.0;
        const double s1 = std::sin(9 * u + 4 * v), s2 = std::sin(13 * v - 5 * u);
        const double s3 = std::sin(31 * (u + v));
        r = static_cast<unsigned>(120 + 70 * s1 + 25 * s3) + random() % 13;
        g = static_cast<unsigned>(140 + 50 * s2 + 30 * s1) + random() % 13;
        b = static_cast<unsigned>(90 + 60 * s3 - 20 * s2) + random() % 13;
      }
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(b);
    }
  return s;
}

// The same picture as palette indices: the colours of the desktop, the bar
// and the text, the photo as indices that change along its rows.
std::vector<std::uint8_t> IndexSamples(const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> s(std::size_t{kWidth} * kHeight);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(rgb[3 * i] % 64);
  return s;
}

struct Chunks {
  std::vector<std::string> types;
  std::vector<std::uint8_t> stream;  // the IDAT chunks' data, one after another
  std::size_t largestData = 0;
};

// Walks the file's chunks, each checksum checked.
Chunks ReadChunks(const std::vector<std::uint8_t>& file) {
  Chunks chunks;
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::uint32_t length = BigEndian32(file.data() + at);
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    EXPECT_LE(at + 12 + length, file.size());
    if (at + 12 + length > file.size()) break;
    const std::span<const std::uint8_t> typeAndData(file.data() + at + 4, length + 4);
    EXPECT_EQ(testsupport::Crc32(typeAndData), BigEndian32(file.data() + at + 8 + length)) << type;
    chunks.types.push_back(type);
    if (type == "IDAT") {
      chunks.stream.insert(chunks.stream.end(), typeAndData.begin() + 4, typeAndData.end());
      chunks.largestData = std::max<std::size_t>(chunks.largestData, length);
    }
    at += 12 + length;
  }
  EXPECT_EQ(at, file.size());
  return chunks;
}

long SignedSum(const std::vector<std::uint8_t>& row) {
  long sum = 0;
  for (const std::uint8_t v : row) sum += std::abs(int{static_cast<std::int8_t>(v)});
  return sum;
}

struct EncodingCase {
  const char* name;
  bool palette;
  std::size_t wholeStreamBytes;  // small: zlib a row at a time
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.name;
}

class PngImageDataCases : public testing::TestWithParam<EncodingCase> {};

// What the README promises of the crop PNG's picture data: one zlib stream
// over IDAT chunks that inflates to exactly the rows filtered as it says
// (None, Sub or Paeth, the least sum of the filtered bytes as signed values,
// the first of those on a tie; None for palette indices), and a file no
// larger than the PNG library's with every filter tried at zlib level 6.
TEST_P(PngImageDataCases, TheStreamHoldsTheRowsFilteredAsPromised) {
  const EncodingCase& c = GetParam();
  PngLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  const std::vector<std::uint8_t> rgb = ScreenshotSamples();
  std::vector<std::uint8_t> samples = rgb;
  if (c.palette) {
    layout.colourType = 3;
    for (unsigned i = 0; i < 64; ++i)
      layout.palette.push_back({static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(i),
                                static_cast<std::uint8_t>(255 - i)});
    samples = IndexSamples(rgb);
  }
  const std::size_t n = c.palette ? 1 : 3;
  const std::size_t rowBytes = kWidth * n;
  const std::vector<std::uint8_t> reference = testsupport::MakePng(layout, samples);
  const Picture picture = DecodePng(reference);

  std::vector<std::uint8_t> file;
  PngEncoder(picture, PixelArea{0, 0, kWidth, kHeight}, c.wholeStreamBytes)
      .Write([&file](std::span<const std::uint8_t> bytes) {
        file.insert(file.end(), bytes.begin(), bytes.end());
      });

  const Chunks chunks = ReadChunks(file);
  ASSERT_GE(chunks.types.size(), 3u);
  EXPECT_EQ(chunks.types.front(), "IHDR");
  EXPECT_EQ(chunks.types.back(), "IEND");
  if (!c.palette) {
    EXPECT_GT(std::count(chunks.types.begin(), chunks.types.end(), "IDAT"), 1);
  }
  EXPECT_LE(chunks.largestData, kPngDataChunkBytes);

  std::vector<std::uint8_t> rows((rowBytes + 1) * kHeight + 1);
  uLongf inflated = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &inflated, chunks.stream.data(), chunks.stream.size()), Z_OK);
  ASSERT_EQ(inflated, (rowBytes + 1) * kHeight);

  const std::vector<std::uint8_t> zeros(rowBytes, 0);
  int seen[5] = {};
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    const std::uint8_t* row = rows.data() + (rowBytes + 1) * y;
    const std::uint8_t* x = samples.data() + rowBytes * y;
    const std::uint8_t* prior = y == 0 ? zeros.data() : x - rowBytes;
    ASSERT_LT(row[0], 5) << y;
    ++seen[row[0]];
    if (c.palette) {
      ASSERT_EQ(row[0], 0) << y;
    } else {
      ASSERT_TRUE(row[0] == 0 || row[0] == 1 || row[0] == 4) << y << ": " << int{row[0]};
      long best = -1;
      int bestType = -1;
      for (const int type : {0, 1, 4}) {
        const long sum = SignedSum(testsupport::FilteredRow(type, x, prior, rowBytes, n));
        if (best < 0 || sum < best) best = sum, bestType = type;
      }
      ASSERT_EQ(row[0], bestType) << y;
    }
    ASSERT_EQ(testsupport::FilteredRow(row[0], x, prior, rowBytes, n),
              std::vector<std::uint8_t>(row + 1, row + 1 + rowBytes))
        << y;
  }
  if (!c.palette) {
    // The picture has rows that each filter fits best.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[4], 0);
  }
  EXPECT_LE(file.size(), reference.size());
}

const EncodingCase kEncodings[] = {
    {"rgb_libdeflate", false, kPngWholeStreamBytes},
    {"rgb_zlib", false, 4096},
    {"palette_libdeflate", true, kPngWholeStreamBytes},
    {"palette_zlib", true, 4096},
};
std::string EncodingName(const testing::TestParamInfo<EncodingCase>& info) {
  return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Ways, PngImageDataCases, testing::ValuesIn(kEncodings), EncodingName);

// The filters are chosen by the same sums at every vector level (SSE2's
// loops, AVX2's, the rows' bytes read and swapped one pixel or five at a
// time): the same file, byte for byte, of RGB and of RGBA rows.
TEST(PngImageData, EveryVectorLevelWritesTheSameFile) {
  for (const std::uint8_t colourType : {std::uint8_t{2}, std::uint8_t{6}}) {
    PngLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.colourType = colourType;
    std::vector<std::uint8_t> samples = ScreenshotSamples();
    if (colourType == 6) {
      std::vector<std::uint8_t> rgba;
      for (std::size_t i = 0; i < samples.size(); i += 3) {
        rgba.insert(rgba.end(), samples.begin() + static_cast<std::ptrdiff_t>(i),
                    samples.begin() + static_cast<std::ptrdiff_t>(i + 3));
        rgba.push_back(static_cast<std::uint8_t>(samples[i] ^ 0x5A));
      }
      samples = rgba;
    }
    const Picture picture = DecodePng(testsupport::MakePng(layout, samples));
    std::vector<std::uint8_t> first;
    for (const Vectors level : {Vectors::Scalar, Vectors::Sse2, Vectors::Avx2}) {
      if (level > AvailableVectors()) continue;
      const Vectors before = SetSearchVectors(level);
      std::vector<std::uint8_t> file;
      EncodePng(picture, kWidth, kHeight, file);
      SetSearchVectors(before);
      if (first.empty())
        first = file;
      else
        EXPECT_EQ(file, first) << VectorsName(level) << ", colour type " << int{colourType};
    }
    EXPECT_FALSE(first.empty());
  }
}

}  // namespace
}  // namespace pivex::engine
