// Fuzz target: the PNG reader, then the pixel read of whatever it loads,
// and the crop file written from it, which must read back as the same
// picture, 16-bit samples whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/formats/png/PngReader.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/picture/PixelRead.h"

using namespace pivex::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Picture picture;
  try {
    DecodePng(std::span<const std::uint8_t>(data, size), picture);
  } catch (const Failure&) {
    return 0;
  }
  // Large pictures are read, not compared, so that each input stays quick.
  if (static_cast<std::int64_t>(picture.width()) * picture.height() > (1 << 16)) return 0;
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
