// Fuzz target: the BMP reader, then the pixel read, the corner searches and
// the crop on whatever it loads. The searches are checked against the
// position-by-position search built on the pixel read.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/crop/Crop.h"
#include "engine/formats/bmp/BmpReader.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/SearchVectors.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/search/CornerSearch.h"
#include "tests/support/CornerSearchReference.h"

using namespace pivex::engine;
using pivex::testsupport::SearchCornerReference;

namespace {

// The positions the reference search may test per input, so that each input
// stays quick.
constexpr std::int64_t kReferencePositions = std::int64_t{1} << 11;

// The fast searches, alone and four at once, against the reference on the
// current area, for every text of `texts` and for four of them together.
void CompareWithReference(const ShownPicture& shown, const std::vector<std::string>& texts) {
  std::vector<std::array<SearchOutcome, 4>> reference(texts.size());
  for (std::size_t t = 0; t < texts.size(); ++t) {
    for (Corner c : kCorners) {
      const auto i = static_cast<std::size_t>(c);
      reference[t][i] = SearchCornerReference(shown, c, texts[t]);
      if (SearchCorner(shown, c, texts[t]) != reference[t][i]) __builtin_trap();
    }
  }
  for (std::size_t first = 0; first < texts.size(); ++first) {
    std::array<std::string, 4> four;
    for (std::size_t c = 0; c < 4; ++c) four[c] = texts[(first + c) % texts.size()];
    const std::array<SearchOutcome, 4> together = SearchCorners(shown, four);
    for (std::size_t c = 0; c < 4; ++c) {
      if (together[c] != reference[(first + c) % texts.size()][c]) __builtin_trap();
    }
  }
}

}  // namespace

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
  std::vector<std::string> texts;
  for (Corner c : kCorners) {
    const auto i = static_cast<std::size_t>(c);
    fields.SetP(c, ColourText(ReadPixel(picture, probes[i][0], probes[i][1])));
    texts.push_back(fields.P(c));
  }
  // The colours of a few more pixels, picked by the input's last bytes.
  for (std::size_t k = 0; k < 3 && w > 0 && h > 0; ++k) {
    const std::uint32_t pick = size > k ? data[size - 1 - k] * 2654435761u : 0;
    const auto x = static_cast<std::int32_t>(pick % static_cast<std::uint32_t>(w));
    const auto y = static_cast<std::int32_t>((pick >> 16) % static_cast<std::uint32_t>(h));
    texts.push_back(ColourText(ReadPixel(picture, x, y)));
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  ShownPicture shown;
  shown.Show(std::move(picture));

  // The whole area when the reference can test it quickly, else its top rows
  // (and left columns) as a crop would leave them.
  const std::int32_t rows = static_cast<std::int32_t>(
      std::max<std::int64_t>(0, std::min<std::int64_t>(h, kReferencePositions / (w + 1) - 1)));
  shown.width = static_cast<std::int32_t>(std::min<std::int64_t>(w, kReferencePositions - 1));
  shown.height = rows;
  // A third of the inputs at each level of vector code.
  SetSearchVectors(static_cast<Vectors>(size % 3));
  CompareWithReference(shown, texts);
  shown.width = w;
  shown.height = h;

  for (Corner c : kCorners) TestCorner(shown, fields, c);
  try {
    Resultat(shown, fields);
  } catch (const Failure&) {
    __builtin_trap();  // the searches wrote every field the crop converts
  }
  // The crop again, now from the moved pixels and the smaller area.
  if (shown.width < 0 || shown.height < 0 ||
      (std::int64_t{shown.width} + 1) * (std::int64_t{shown.height} + 1) <= kReferencePositions)
    CompareWithReference(shown, texts);
  for (Corner c : kCorners) TestCorner(shown, fields, c);
  try {
    Resultat(shown, fields);
  } catch (const Failure&) {
  }
  return 0;
}
