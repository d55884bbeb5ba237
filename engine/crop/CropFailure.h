#pragma once

#include <string>

#include "engine/crop/Crop.h"
#include "engine/picture/Picture.h"
#include "engine/search/CornerFields.h"

namespace pivex::engine {
inline namespace crop {

// A crop of negative width, or of negative height with a positive width, has
// no files. This fails then, before any file is made, naming the picture
// (`pictureName`, its file name) and saying why: the corners whose colour was
// not found in `picture`, which the searches of `fields`' P texts left at
// their X and Y, and the negative size.
void CheckCropHasFiles(const Picture& picture, const CornerFields& fields, const CropRect& rect,
                       const std::string& pictureName);

}  // namespace crop
}  // namespace pivex::engine
