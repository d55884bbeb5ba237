#include "engine/crop/CropFailure.h"

#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/IntegerText.h"
#include "engine/base/Messages.h"
#include "engine/picture/PixelRead.h"

namespace pivex::engine {
inline namespace crop {

namespace {

struct CornerColour {
  Corner corner;
  std::string colourText;
};

// A search that matched leaves its corner on a pixel of the colour searched;
// one that did not ends past the picture, where the colour read is -1 (which
// a search for -1 does find).
bool Found(const Picture& picture, const CornerFields& fields, Corner corner) {
  const std::string colour =
      ColourText(ReadPixel(picture, ToInteger(fields.X(corner)), ToInteger(fields.Y(corner))));
  return colour == fields.P(corner);
}

// "HG, BD (couleur 255)" when they share their colour, else "HG (couleur
// 255), BD (couleur 65280)".
std::string NamesWithColours(const std::vector<CornerColour>& corners) {
  bool shared = true;
  for (const CornerColour& c : corners) shared = shared && c.colourText == corners[0].colourText;
  std::string names;
  for (const CornerColour& c : corners) {
    if (!names.empty()) names += ", ";
    const std::string name(CornerName(c.corner));
    names += shared ? name : messages::WithColour(name, c.colourText);
  }
  return shared ? messages::WithColour(names, corners[0].colourText) : names;
}

std::string Names(const std::vector<Corner>& corners) {
  std::string names;
  for (const Corner corner : corners) {
    if (!names.empty()) names += ", ";
    names += CornerName(corner);
  }
  return names;
}

}  // namespace

void CheckCropHasFiles(const Picture& picture, const CornerFields& fields, const CropRect& rect,
                       const std::string& pictureName) {
  const std::int32_t width = CropWidth(rect);
  const std::int32_t height = CropHeight(rect);
  if (width >= 0 && (height >= 0 || width == 0)) return;

  std::vector<CornerColour> notFound;
  std::vector<Corner> withoutColour;
  for (const Corner corner : kCorners) {
    const std::string colourText = fields.P(corner);
    if (!IsColourText(colourText)) {
      withoutColour.push_back(corner);
    } else if (!Found(picture, fields, corner)) {
      notFound.push_back({corner, colourText});
    }
  }
  std::string corners;
  if (!notFound.empty()) {
    corners =
        messages::CornersNotFound(static_cast<int>(notFound.size()), NamesWithColours(notFound));
  } else if (!withoutColour.empty()) {
    corners = messages::CornersWithoutColour(static_cast<int>(withoutColour.size()),
                                             Names(withoutColour));
  }
  const std::string size =
      width < 0 ? messages::NegativeWidth(width) : messages::NegativeHeight(height);
  throw Failure::NamingItsPicture(messages::CropWithoutFiles(pictureName, corners, size));
}

}  // namespace crop
}  // namespace pivex::engine
