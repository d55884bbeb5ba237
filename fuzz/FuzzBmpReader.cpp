// Fuzz target: the BMP reader, then the pixel read, the four corner searches
// and the crop on whatever it loads.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/BmpReader.h"
#include "engine/CornerFields.h"
#include "engine/CornerSearch.h"
#include "engine/Crop.h"
#include "engine/Failure.h"
#include "engine/PixelRead.h"
#include "engine/ShownPicture.h"

using namespace pivex::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Picture picture;
  try {
    DecodeBmp(std::span<const std::uint8_t>(data, size), picture);
  } catch (const Failure&) {
    if (!picture.empty()) __builtin_trap();  // never half loaded
    return 0;
  }
  // Keep each input quick: the searches are one pass, but a huge picture
  // would make the fuzzer crawl.
  if (static_cast<std::uint64_t>(picture.width()) * static_cast<std::uint64_t>(picture.height()) >
      (1u << 22))
    return 0;

  const std::int32_t w = picture.width();
  const std::int32_t h = picture.height();
  // Every corner looks for a colour that the picture has (or -1), so the
  // searches find something and the crop moves real pixels.
  CornerTexts fields;
  const std::int32_t probes[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w, h}};
  for (Corner c : kCorners) {
    const auto i = static_cast<std::size_t>(c);
    fields.SetP(c, ColourText(ReadPixel(picture, probes[i][0], probes[i][1])));
  }
  ShownPicture shown;
  shown.Show(std::move(picture));
  for (Corner c : kCorners) TestCorner(shown, fields, c);
  try {
    Resultat(shown, fields);
  } catch (const Failure&) {
    __builtin_trap();  // the searches wrote every field the crop converts
  }
  // The crop again, now from the moved pixels and the smaller area.
  for (Corner c : kCorners) TestCorner(shown, fields, c);
  try {
    Resultat(shown, fields);
  } catch (const Failure&) {
  }
  return 0;
}
