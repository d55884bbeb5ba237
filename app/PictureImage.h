#pragma once

#include <QImage>

#include "engine/ShownPicture.h"

namespace pivex::app {

// The part of the shown picture that its area shows, for the screen: the
// bitmap's top-left max(0, width) x max(0, height) pixels, cut to the
// bitmap's own size. A null image when nothing of the bitmap shows.
QImage VisibleImage(const engine::ShownPicture& shown);

}  // namespace pivex::app
