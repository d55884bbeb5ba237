// Fuzz target: the BMP reader, then the BMP and JPEG writers in memory. The
// BMP written must read back as the same picture.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/formats/bmp/BmpReader.h"
#include "engine/formats/bmp/BmpWriter.h"
#include "engine/formats/jpeg/JpegWriter.h"
#include "engine/picture/PixelRead.h"

using namespace pivex::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Picture picture;
  try {
    DecodeBmp(std::span<const std::uint8_t>(data, size), picture);
  } catch (const Failure&) {
    return 0;
  }
  const std::int32_t w = picture.width();
  const std::int32_t h = picture.height();
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > (1u << 20)) return 0;

  // Crop sizes: the whole picture and a smaller top-left part.
  // The format the BMP written restores: a red mask of 0 is written as the
  // masks the pixels are read with.
  PictureFormat written = picture.format();
  if (written.compression == Compression::BitFields && written.redMask == 0) {
    const ChannelMasks masks = EffectiveMasks(written);
    written.redMask = masks.red;
    written.greenMask = masks.green;
    written.blueMask = masks.blue;
  }
  const std::int32_t sizes[2][2] = {{w, h}, {w / 2 + (w & 1), h / 3}};
  std::vector<std::uint8_t> bmp;
  std::vector<std::uint8_t> jpeg;
  for (const auto& s : sizes) {
    EncodeBmp(picture, s[0], s[1], bmp);
    if (s[0] == 0 || s[1] == 0) {
      if (!bmp.empty()) __builtin_trap();
      continue;
    }
    Picture again;
    try {
      DecodeBmp(bmp, again);
    } catch (const Failure&) {
      __builtin_trap();  // what we write we must read
    }
    if (again.width() != s[0] || again.height() != s[1] || again.format() != written)
      __builtin_trap();
    for (std::int32_t y = 0; y < s[1]; ++y)
      for (std::int32_t x = 0; x < s[0]; ++x)
        if (ReadPixel(again, x, y) != ReadPixel(picture, x, y)) __builtin_trap();
    try {
      EncodeJpeg(picture, s[0], s[1], jpeg);
    } catch (const Failure&) {
      // The encoder refuses sides beyond 65500: a message, not a crash.
    }
  }
  return 0;
}
