#pragma once

#include <cstdint>

#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"

namespace pivex::engine {
inline namespace crop {

// Left and top included, right and bottom excluded; width and height may be
// zero or negative.
struct CropRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const CropRect&) const = default;
};

// The width and height that the crop gives the shown area, right - left and
// bottom - top as 32-bit sizes (wrapping as the area's size does).
std::int32_t CropWidth(const CropRect& rect);
std::int32_t CropHeight(const CropRect& rect);

// The eight conversions, in order: left from XHG then XBG (the smaller), top
// from YHG then YHD (the smaller), right from XBD then XHD (the larger),
// bottom from YBD then YBG (the larger).
CropRect CropRectFromFields(const CornerFields& fields);

// Copies the source rectangle to the bitmap's top-left corner as if from a
// snapshot of the pixels before the copy, then sets the area's width and
// height to the rectangle's. Pixels outside the destination keep their
// values; destination pixels whose source lies outside the bitmap keep theirs.
void ApplyCrop(ShownPicture& shown, const CropRect& rect);

// The "Resultat" command: all conversions first, then the crop.
CropRect Resultat(ShownPicture& shown, const CornerFields& fields);

}  // namespace crop
}  // namespace pivex::engine
