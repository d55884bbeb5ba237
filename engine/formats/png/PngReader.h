#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/picture/Picture.h"
#include "engine/picture/PictureGate.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

// Decodes a PNG file held in memory into `picture`, reusing its memory: the
// pixels in the BMP form that reads their colours, the file's colour type,
// depth and transparency in its format (PngSource). Every colour type and
// depth PNG has, plain or interlaced. A 0-byte file is an empty picture.
// Failures, each a Failure: "Image bitmap incorrecte" (no PNG signature, a
// damaged chunk, a bad checksum, picture data whose zlib stream is broken,
// never ends, has bytes after its end or inflates to more or fewer bytes
// than the declared picture; a declared picture larger than its picture
// data chunks can inflate to (PngDataBound.h), found before the picture is
// made; a chunk other than the picture data longer than kMostChunkBytes
// (PngDataRelay.h), inflated or not, more than a thousand texts and
// suggested palettes, or more than 16 MiB of them), "Erreur de lecture du flux" (the file ends
// before its end chunk does), "Ressources système insuffisantes" (a size beyond the limits, found
// from the header before the picture is made). On failure `picture` is left empty, never half
// loaded.
void DecodePng(std::span<const std::uint8_t> file, Picture& picture);
Picture DecodePng(std::span<const std::uint8_t> file);

// Whether a file's checksums are checked: always in the program; the fuzz
// targets take every chunk's checksum and every zlib stream's as they come
// (Ignored), so that the bytes they change reach the decoding behind them.
enum class PngChecksums : std::uint8_t { Checked, Ignored };
void DecodePng(std::span<const std::uint8_t> file, Picture& picture, PngChecksums checksums);

// How a plain picture's data is inflated: whole where it can be and in blocks
// where it cannot, as the program does (PngDataRelay.h's PngWholeData); or,
// for tests that compare the two ways, always in blocks, or always whole,
// PngWholeDataRefused thrown where it cannot be.
enum class PngInflation : std::uint8_t { WholeOrInBlocks, InBlocks, WholeOnly };
void DecodePng(std::span<const std::uint8_t> file, Picture& picture, PngChecksums checksums,
               PngInflation inflation);

// Loads the PNG file at `path`, read in chunks, never whole; a file that
// cannot be opened (or is no regular file) fails with
// "Impossible d'ouvrir le fichier %s".
void LoadPng(const std::string& path, Picture& picture);
Picture LoadPng(const std::string& path);

// Loads as LoadPng does, once `fits` (when given) agrees to the bytes the
// picture decodes to, known from its header and its chunks' lengths (the
// picture in its BMP form and, for an interlaced one, the samples gathered
// beside it, for one whose data is inflated whole its compressed stream and
// filtered rows, PngDataRelay.h's PngWholeData); a picture it
// turns down is not loaded, `picture` left as it was, and false returned.
// Memory of `picture` smaller than the picture is let go before the
// picture's is taken.
bool LoadPng(const std::string& path, Picture& picture, const PictureGate& fits);

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
