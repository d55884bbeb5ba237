#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pivex::engine {
inline namespace formats {
inline namespace png {

// What a PNG file's picture data can make, known before it is inflated:
// deflate writes at most 258 bytes in two bits, so a zlib stream of n bytes
// inflates to at most 1032 n bytes and a few more. A picture whose declared
// rows need more than its file's picture data chunks can give is no picture
// this file holds, and is refused before anything is made for it.

// A number of four bytes as PNG stores them, the most significant first (a
// chunk's length and type, a header's width and height, a checksum).
inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The bytes a picture's data inflates to: a filter byte and the samples of
// each row, of each of the seven passes when interlaced. 0 for a colour type
// or depth that PNG does not have; UINT64_MAX where the count would pass it
// (a header of hostile sizes), never a count that wrapped round.
std::uint64_t FilteredPictureBytes(std::uint32_t width, std::uint32_t height,
                                   std::uint8_t colourType, std::uint8_t depth, bool interlaced);

// The fewest compressed bytes that can inflate to `filtered` bytes.
std::uint64_t LeastCompressedBytes(std::uint64_t filtered);

// Reads up to `length` bytes at `offset` of the file; fewer only at its end.
using ReadFileAt =
    std::function<std::size_t(std::uint8_t* to, std::size_t length, std::uint64_t offset)>;

// The bytes of the file's picture data chunks (IDAT) from its first, summed
// over the chunk list after the signature until they reach `enough` (where
// the walk stops), the chunks end, or the file does; a chunk the file cuts
// short counts what it holds. Each step reads one chunk's header, a few
// kilobytes at a time, never the chunks' data.
std::uint64_t PictureDataBytes(const ReadFileAt& read, std::uint64_t fileSize,
                               std::uint64_t enough);

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
