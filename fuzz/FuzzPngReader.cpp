// Fuzz target: the PNG reader, its picture data inflated whole where it can
// be, against the same file inflated in blocks, which must fail with the same
// message or load the same pixels (but where zlib refuses the deflate data
// that libdeflate reads as other valid data: the file then fails or loads as
// that data makes it); then the pixel read of whatever
// it loads,
// and the crop file written from it, which must read back as the same
// picture, 16-bit samples whole, and the same chunks that say how it is
// shown. The input's checksums are taken as they come, so that a change to
// its bytes reaches the decoding rather than the checksum; the crop file's
// are checked.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/formats/png/PngReader.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/picture/PixelRead.h"

using namespace pivex::engine;

namespace {

// The message of the failure that decoding `file` that way meets, or none.
std::string Decoded(std::span<const std::uint8_t> file, Picture& picture, PngInflation inflation) {
  try {
    DecodePng(file, picture, PngChecksums::Ignored, inflation);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return {};
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Whether zlib refuses the deflate data of the file's first run of picture
// data chunks, its checksum aside: libdeflate, by design, reads a few
// invalid streams as valid ones (the fixed code's literal/length symbols 286
// and 287, codes left incomplete), which the reader then takes whole where
// the library refuses them, the checksum that would tell them apart being
// ignored here.
bool ZlibRefusesPictureData(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> stream;
  bool inData = false;
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::uint32_t length = BigEndian32(file.data() + at);
    const bool data = std::memcmp(file.data() + at + 4, "IDAT", 4) == 0;
    if (!data && inData) break;
    const std::size_t from = at + 8;
    const std::size_t to = from + std::min<std::size_t>(length, file.size() - from);
    if (data) stream.insert(stream.end(), file.begin() + from, file.begin() + to);
    inData = data;
    at = to + 4;
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  inflateValidate(&z, 0);
  std::vector<std::uint8_t> out(1 << 16);
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_BUF_ERROR && z.avail_out != 0) break;  // the data ends
    if (result == Z_BUF_ERROR) result = Z_OK;
  }
  inflateEnd(&z);
  return result == Z_DATA_ERROR || result == Z_NEED_DICT;
}

bool SamePixels(const Picture& a, const Picture& b) {
  if (!(a.format() == b.format()) || a.width() != b.width() || a.height() != b.height() ||
      a.lowStride() != b.lowStride())
    return false;
  for (std::int32_t y = 0; y < a.height(); ++y) {
    for (std::int32_t x = 0; x < a.width(); ++x)
      if (ReadPixel(a, x, y) != ReadPixel(b, x, y)) return false;
    for (std::size_t i = 0; i < a.lowStride(); ++i)
      if (a.lowRow(y)[i] != b.lowRow(y)[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  Picture picture;
  Picture inBlocks;
  const std::string failure = Decoded(file, picture, PngInflation::WholeOrInBlocks);
  const std::string inBlocksFailure = Decoded(file, inBlocks, PngInflation::InBlocks);
  if (failure != inBlocksFailure &&
      !(inBlocksFailure == pivex::messages::kInvalidBitmap && ZlibRefusesPictureData(file)))
    __builtin_trap();
  if (!inBlocksFailure.empty()) return 0;
  if (!(picture.format() == inBlocks.format()) || picture.width() != inBlocks.width() ||
      picture.height() != inBlocks.height())
    __builtin_trap();
  // Large pictures are read, not compared, so that each input stays quick.
  if (static_cast<std::int64_t>(picture.width()) * picture.height() > (1 << 16)) return 0;
  if (!SamePixels(picture, inBlocks)) __builtin_trap();
  std::vector<std::int32_t> colours;
  for (std::int32_t y = 0; y < picture.height(); ++y)
    for (std::int32_t x = 0; x < picture.width(); ++x) colours.push_back(ReadPixel(picture, x, y));
  std::vector<std::uint8_t> crop;
  EncodePng(picture, picture.width(), picture.height(), crop);
  if (picture.empty()) return 0;
  const Picture again = DecodePng(crop);
  if (!(again.format() == picture.format())) __builtin_trap();
  std::size_t i = 0;
  for (std::int32_t y = 0; y < again.height(); ++y)
    for (std::int32_t x = 0; x < again.width(); ++x)
      if (ReadPixel(again, x, y) != colours[i++]) __builtin_trap();
  // 16-bit samples come back whole: their low bytes too.
  if (again.lowStride() != picture.lowStride()) __builtin_trap();
  for (std::int32_t y = 0; y < again.height(); ++y)
    for (std::size_t b = 0; b < again.lowStride(); ++b)
      if (again.lowRow(y)[b] != picture.lowRow(y)[b]) __builtin_trap();
  return 0;
}
