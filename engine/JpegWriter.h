#pragma once

#include <cstdint>
#include <vector>

#include "engine/Picture.h"

namespace pivex::engine {

// The baseline JPEG file (quality 90, 4:2:0, float DCT, JFIF 1.01) of the
// top-left width x height pixels of `picture`, with the colours of the pixel
// read. Empty output when width or height is 0. A fatal libjpeg error fails
// with "Erreur JPEG #%d". `out` is replaced, its memory reused.
void EncodeJpeg(const Picture& picture, std::int32_t width, std::int32_t height,
                std::vector<std::uint8_t>& out);

}  // namespace pivex::engine
