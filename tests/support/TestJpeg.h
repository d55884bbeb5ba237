#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/jpeg/JpegWriter.h"
#include "engine/picture/Picture.h"

// JPEG files made by the program's own encoder, and the hex text that a
// document holds of them.
namespace pivex::testsupport {

// A width x height picture as the crop files hold it. A smooth one encodes
// to a few hundred bytes; a noisy one to several bytes a pixel, for files
// larger than one chunk of reading.
inline std::vector<std::uint8_t> Jpeg(std::int32_t width, std::int32_t height, bool noisy = false) {
  engine::Picture picture(engine::PictureFormat{}, width, height);
  std::uint32_t state = 12345;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width * 3; ++x) {
      state = state * 1103515245u + 12345u;
      picture.row(y)[x] = noisy ? static_cast<std::uint8_t>(state >> 24)
                                : static_cast<std::uint8_t>((x * 5 + y * 3) & 0xFF);
    }
  }
  std::vector<std::uint8_t> bytes;
  engine::EncodeJpeg(picture, width, height, bytes);
  return bytes;
}

// The bytes as hex digits, 128 a line, each line after a CR LF.
inline std::string HexLines(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 64 == 0) text += "\r\n";
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace pivex::testsupport
