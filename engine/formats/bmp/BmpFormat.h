#pragma once

#include <cstddef>
#include <cstdint>

// The numbers of the BMP file format that the reader and the writer share:
// header sizes, where each header field lies, and compression codes, as the
// file holds them.
namespace pivex::engine {
inline namespace formats {
inline namespace bmp {

// Header sizes in bytes: the file header, the 12-byte core header, the 40-byte
// info header, a header large enough to hold the three masks itself (V2), and
// the three masks that follow a 40-byte header.
inline constexpr std::uint32_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kHeaderSizeWithMasks = 52;
inline constexpr std::uint32_t kMasksSize = 12;

// Where each field lies, in bytes from the start of its header; every
// number is little-endian.
namespace file_header {
inline constexpr std::size_t kType = 0;      // 2 bytes, "BM"
inline constexpr std::size_t kFileSize = 2;  // 4
inline constexpr std::size_t kReserved = 6;  // 4: two words, 0
inline constexpr std::size_t kOffBits = 10;  // 4: where the pixel data starts
}  // namespace file_header

namespace core_header {
inline constexpr std::size_t kSize = 0;       // 4: 12
inline constexpr std::size_t kWidth = 4;      // 2
inline constexpr std::size_t kHeight = 6;     // 2
inline constexpr std::size_t kPlanes = 8;     // 2: 1
inline constexpr std::size_t kBitCount = 10;  // 2
}  // namespace core_header

namespace info_header {
inline constexpr std::size_t kSize = 0;            // 4: 40 or more
inline constexpr std::size_t kWidth = 4;           // 4, signed
inline constexpr std::size_t kHeight = 8;          // 4, signed: below 0 top row first
inline constexpr std::size_t kPlanes = 12;         // 2: 1
inline constexpr std::size_t kBitCount = 14;       // 2
inline constexpr std::size_t kCompression = 16;    // 4
inline constexpr std::size_t kSizeImage = 20;      // 4: the pixel data's bytes
inline constexpr std::size_t kXPelsPerMeter = 24;  // 4, signed
inline constexpr std::size_t kYPelsPerMeter = 28;  // 4, signed
inline constexpr std::size_t kClrUsed = 32;        // 4: colour-table entries, 0: all
inline constexpr std::size_t kClrImportant = 36;   // 4
}  // namespace info_header

// The three masks of a bit-field picture, from their start: inside a header
// of kHeaderSizeWithMasks bytes or more (at kInfoHeaderSize), else right
// after the header.
namespace masks {
inline constexpr std::size_t kRed = 0;
inline constexpr std::size_t kGreen = 4;
inline constexpr std::size_t kBlue = 8;
}  // namespace masks

// Compression codes of the info header.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitFields = 3;

}  // namespace bmp
}  // namespace formats
}  // namespace pivex::engine
