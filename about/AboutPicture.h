#pragma once

#include <QImage>

// The about window's picture: 60 x 60 pixels, 16 colours. A screenshot whose
// interesting part is marked by four corner brackets of four colours, the
// program's own motif, drawn here rather than stored as a file.
namespace pivex::about {

inline constexpr int kAboutPictureSize = 60;

// An 8-bit indexed image with a 16-entry colour table (the usual 16-colour
// palette, black to white).
QImage AboutPicture();

}  // namespace pivex::about
