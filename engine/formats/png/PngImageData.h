#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/base/ByteSink.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

// The picture data of a PNG file, its IDAT chunks, from its rows of samples
// as the file holds them (16-bit samples big-endian). Rows of samples of 8
// or 16 bits other than palette indices (`filtered`) are each filtered by
// None, Sub or Paeth, whichever gives the least sum of its filtered bytes
// read as signed, in absolute value (the first in that order on a tie); the
// others (palette indices, grey of fewer than 8 bits) are written with filter
// None. The rows are compressed as one zlib stream: by libdeflate over the
// rows held whole, at level 6 (7 for unfiltered rows), when they take at
// most `wholeStreamBytes`; beyond, by zlib at level 6 a row at a time
// (Z_FILTERED for filtered rows), so that the memory an encoder holds stays
// bounded whatever the picture. The chunks hold at most kPngDataChunkBytes
// each. `pixelBytes` is the bytes of one pixel (1 for pixels of fewer than
// 8 bits), how far back the filters look.
struct PngImageLayout {
  std::size_t rowBytes = 0;
  std::size_t pixelBytes = 1;
  std::int32_t height = 0;
  bool filtered = false;
};

// The filtered rows held whole at most: those of a 2560 x 1600 RGB picture
// (12 MB), not those of a 3840 x 2160 one. The encoder then also holds their
// compressed stream, about as large at most.
inline constexpr std::size_t kPngWholeStreamBytes = std::size_t{16} << 20;
inline constexpr std::size_t kPngDataChunkBytes = std::size_t{1} << 16;

// The most memory WritePngImageData holds for `layout` beside what its row
// source holds: the rows filtered and their compressed stream, and the
// compressor, where the rows are compressed whole; zlib's state and a few
// rows where they are compressed a row at a time.
std::size_t PngImageDataWorkBytes(const PngImageLayout& layout,
                                  std::size_t wholeStreamBytes = kPngWholeStreamBytes);

// Puts the samples of row y (0 to height - 1, top first) in `out`, rowBytes.
using PngRowSource = std::function<void(std::int32_t y, std::uint8_t* out)>;

// Writes the IDAT chunks to the sink. Throws std::bad_alloc when memory is
// short, what the sink throws, and Failure "Erreur d'écriture dans le flux"
// should the compressor fail.
void WritePngImageData(const PngImageLayout& layout, const PngRowSource& rows, const ByteSink& sink,
                       std::size_t wholeStreamBytes = kPngWholeStreamBytes);

// One chunk: its length, type, data and CRC.
void WritePngChunk(const ByteSink& sink, const char (&type)[5], std::span<const std::uint8_t> data);

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
