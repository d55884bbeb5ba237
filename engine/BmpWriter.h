#pragma once

#include <cstdint>
#include <vector>

#include "engine/Picture.h"

namespace pivex::engine {

// The BMP file of the top-left width x height pixels of `picture`, in the
// picture's format (header kind, bit count, compression, masks, colour
// table), bottom row first. Empty output when width or height is 0. The
// caller guarantees 0 <= width <= picture width and 0 <= height <= picture
// height. `out` is replaced, its memory reused.
void EncodeBmp(const Picture& picture, std::int32_t width, std::int32_t height,
               std::vector<std::uint8_t>& out);

}  // namespace pivex::engine
