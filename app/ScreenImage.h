#pragma once

#include <QImage>
#include <QRect>

#include "engine/picture/ShownPicture.h"

namespace pivex::app {

// What the screen shows of a rectangle of the image control.
struct ScreenPart {
  QImage image;  // holds the part at `source`
  QRect source;
  QRect target;  // in the control's pixels; empty when nothing shows there
};

// The part of the shown area that `rect` covers: the bitmap's top-left
// max(0, width) x max(0, height) pixels, cut to the bitmap's own size and to
// `rect`. Its pixels are converted into `buffer`, whose memory is reused, in
// the screen's own 32-bit format, so that drawing them is a plain copy.
ScreenPart ScreenImage(const engine::ShownPicture& shown, const QRect& rect, QImage& buffer);

}  // namespace pivex::app
