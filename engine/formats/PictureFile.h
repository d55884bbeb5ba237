#pragma once

#include <string>
#include <string_view>

#include "engine/picture/Picture.h"
#include "engine/picture/PictureGate.h"

namespace pivex::engine {

// Whether a file name ends in ".png", in any letter case: such a file is
// read as PNG, any other as BMP.
bool IsPngName(std::string_view path);

// Loads the picture file at `path` with the reader its name calls for
// (LoadPng or LoadBmp), failing as that reader does.
void LoadPicture(const std::string& path, Picture& picture);

// Loads as LoadPicture does, once `fits` (when given) agrees to the bytes
// the picture decodes to, read from its file's header; a picture it turns
// down is not loaded, `picture` left as it was, and false returned.
bool LoadPicture(const std::string& path, Picture& picture, const PictureGate& fits);

// The extension of a picture's crop file: ".png" for a picture read from a
// PNG file, ".bmp" otherwise.
const char* CropExtension(const Picture& picture);

}  // namespace pivex::engine
