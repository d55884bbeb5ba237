#pragma once

#include <cstdint>

// The numbers of the BMP file format that the reader and the writer share:
// header sizes and compression codes, as the file holds them.
namespace pivex::engine {

// Header sizes in bytes: the file header, the 12-byte core header, the 40-byte
// info header, a header large enough to hold the three masks itself (V2), and
// the three masks that follow a 40-byte header.
inline constexpr std::uint32_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kHeaderSizeWithMasks = 52;
inline constexpr std::uint32_t kMasksSize = 12;

// Compression codes of the info header.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitFields = 3;

}  // namespace pivex::engine
