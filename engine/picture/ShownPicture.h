#pragma once

#include <cstdint>
#include <utility>

#include "engine/picture/Picture.h"

namespace pivex::engine {
inline namespace picture {

// The picture being worked on and the size of the area that shows it. The
// corner searches, the crop and the crop files work on this area, which
// starts at the bitmap's top-left corner. After a crop the area is smaller
// than the bitmap, and its width and height may be zero or negative: they are
// kept exactly as set; only a display clamps them.
struct ShownPicture {
  Picture bitmap;
  std::int32_t width = 0;
  std::int32_t height = 0;

  // A freshly loaded picture: the area takes the bitmap's size.
  void Show(Picture picture) {
    width = picture.width();
    height = picture.height();
    bitmap = std::move(picture);
  }
};

}  // namespace picture
}  // namespace pivex::engine
