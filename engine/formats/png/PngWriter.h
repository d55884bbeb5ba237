#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/ByteSink.h"
#include "engine/formats/png/PngImageData.h"
#include "engine/picture/Picture.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

// The PNG file of an area of a picture read from a PNG file, in that file's
// colour type and bit depth, its palette (entries and order), its
// transparency chunk and the chunks that say how its pixels are shown
// (PngDisplayChunks.h) kept, not interlaced, its picture data filtered and
// compressed as WritePngImageData does (the filtered rows held whole up to
// `wholeStreamBytes`). A 16-bit sample is written whole,
// from its high byte in the pixels and its low byte in the picture's low
// plane. The area must lie
// inside the picture and, for pixels of fewer than 8 bits, start on a byte.
// As for the BMP file, the constructor checks and Write hands the bytes to a
// sink; beyond `wholeStreamBytes` of filtered rows, row by row without a
// buffer of the file's size. The picture must outlive the encoder, unchanged. Failures: "Ressources
// système insuffisantes" for an area outside the picture or a picture without PNG source, "Erreur
// d'écriture dans le flux" should the library fail.
class PngEncoder {
 public:
  PngEncoder(const Picture& picture, const PixelArea& area,
             std::size_t wholeStreamBytes = kPngWholeStreamBytes);

  void Write(const ByteSink& sink) const;

 private:
  const Picture& picture_;
  PixelArea area_;
  std::size_t wholeStreamBytes_;
};

// The layout of the picture data of an area `width` x `height` of a picture
// read as `type` at `depth`, as PngEncoder writes it.
PngImageLayout CropLayout(std::int32_t width, std::int32_t height, PngColourType type,
                          std::uint8_t depth);

// The most memory PngEncoder holds beside the picture to write the area of
// such a picture: its picture data's work (PngImageDataWorkBytes) and the
// library's for the chunks before it.
std::size_t PngEncoderWorkBytes(std::int32_t width, std::int32_t height, PngColourType type,
                                std::uint8_t depth);

// The file of the top-left width x height pixels whole in `out`, replaced;
// no bytes at all when width or height is 0 or less.
void EncodePng(const Picture& picture, std::int32_t width, std::int32_t height,
               std::vector<std::uint8_t>& out);

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
