#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>

#include "engine/picture/ShownPicture.h"

namespace pivex::app {

// What the screen shows of a rectangle of the image control.
struct ScreenPart {
  QImage image;  // holds the part at `source`
  QRect source;
  QRect target;  // in the control's pixels; empty when nothing shows there
};

// The pixels of the control that show the picture: the bitmap's top-left
// max(0, width) x max(0, height) pixels, cut to the bitmap's own size.
QRect ShownPixels(const engine::ShownPicture& shown);

// Writes the pixels of `part` (inside ShownPixels) as opaque 32-bit words
// 0xFFRRGGBB, the screen's own format: the part's top row at `out`, each row
// `bytesPerLine` bytes after the one above.
void WriteScreenWords(const engine::ShownPicture& shown, const QRect& part, uchar* out,
                      std::size_t bytesPerLine);

// The part of the shown area that `rect` covers (ShownPixels cut to `rect`),
// converted by WriteScreenWords into `buffer`, whose memory is reused, so
// that drawing it is a plain copy.
ScreenPart ScreenImage(const engine::ShownPicture& shown, const QRect& rect, QImage& buffer);

}  // namespace pivex::app
