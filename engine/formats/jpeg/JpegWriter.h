#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/ByteSink.h"
#include "engine/picture/Picture.h"

namespace pivex::engine {
inline namespace formats {
inline namespace jpeg {

// The baseline JPEG file (quality 90, 4:2:0, float DCT, JFIF 1.01) of the
// top-left width x height pixels of `picture`, with the colours of the pixel
// read. Empty output when width or height is 0. A fatal libjpeg error fails
// with "Erreur JPEG #%d". `out` is replaced, its memory reused.
void EncodeJpeg(const Picture& picture, std::int32_t width, std::int32_t height,
                std::vector<std::uint8_t>& out);

// The same file handed to `sink` in chunks as the encoder makes it, so that
// no buffer of the file's size is needed. A failure thrown by the sink ends
// the encoding and passes on unchanged.
void EncodeJpeg(const Picture& picture, std::int32_t width, std::int32_t height,
                const ByteSink& sink);

// The same file of any area of the picture: the file the top-left
// area.width x area.height pixels would give once moved there. An area
// reaching outside the picture fails with "Ressources système insuffisantes".
void EncodeJpeg(const Picture& picture, const PixelArea& area, const ByteSink& sink);

}  // namespace jpeg
}  // namespace formats
}  // namespace pivex::engine
