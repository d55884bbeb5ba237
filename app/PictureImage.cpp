#include "app/PictureImage.h"

#include <algorithm>

#include "engine/PixelRead.h"

namespace pivex::app {

QImage VisibleImage(const engine::ShownPicture& shown) {
  const engine::Picture& bitmap = shown.bitmap;
  const std::int32_t width = std::min(std::max(shown.width, 0), bitmap.width());
  const std::int32_t height = std::min(std::max(shown.height, 0), bitmap.height());
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_BGR888);
  if (image.isNull()) return {};  // no memory for the screen's copy
  for (std::int32_t y = 0; y < height; ++y) {
    engine::ReadRowBgr(bitmap, y, width, image.scanLine(y));
  }
  return image;
}

}  // namespace pivex::app
