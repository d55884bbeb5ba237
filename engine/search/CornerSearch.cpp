#include "engine/search/CornerSearch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "engine/picture/PixelRead.h"
#include "engine/picture/SearchVectors.h"
#include "engine/search/CornerMatchers.h"
#include "engine/search/CornerScan.h"
#include "engine/search/FourCornerPass.h"

// The search reads the P text once, turns it into the one colour value whose
// colour text it is (or finds that it is none), and then looks for that value
// inside the bitmap with the matcher of the picture's format (or, for -1,
// finds the first position outside it).

namespace pivex::engine {
inline namespace search {

namespace {

using cornerscan::OrderOf;
using cornerscan::Position;
using cornerscan::ScanOrder;

constexpr std::int32_t kLargestColour = 0xFFFFFF;

// The colour value whose colour text is exactly `text`, if there is one.
std::optional<std::int32_t> ParseColourText(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  if (ColourText(value) != text) return std::nullopt;  // "-0", "007" and the like
  return value;
}

// The first position in scan order outside the bitmap: those of the columns
// from the bitmap's width on, and the rows from its height on.
std::optional<Position> FirstOutside(std::int32_t areaWidth, std::int32_t areaHeight,
                                     std::int32_t bitmapWidth, std::int32_t bitmapHeight,
                                     ScanOrder order) {
  const bool outsideColumns = areaWidth >= bitmapWidth;
  const bool outsideRows = areaHeight >= bitmapHeight;
  if (!order.rightToLeft) {
    if (outsideRows) {  // column 0 already reaches below the bitmap
      if (order.bottomUp) return Position{0, areaHeight};
      return Position{0, bitmapWidth == 0 ? 0 : bitmapHeight};
    }
    if (outsideColumns) return Position{bitmapWidth, order.bottomUp ? areaHeight : 0};
    return std::nullopt;
  }
  // Column W comes first: it lies outside, or reaches below the bitmap, or
  // no column does.
  if (outsideColumns) return Position{areaWidth, order.bottomUp ? areaHeight : 0};
  if (outsideRows) return Position{areaWidth, order.bottomUp ? areaHeight : bitmapHeight};
  return std::nullopt;
}

}  // namespace

SearchOutcome SearchCorner(const ShownPicture& shown, Corner corner, std::string_view pText) {
  const std::int32_t width = shown.width;
  const std::int32_t height = shown.height;
  if (width < 0) return {};
  const ScanOrder order = OrderOf(corner);
  const std::int32_t lastColumn = order.rightToLeft ? 0 : width;
  if (height < 0) return {lastColumn, std::nullopt};
  const SearchOutcome notFound{lastColumn, order.bottomUp ? 0 : height};

  const std::optional<std::int32_t> colour = ParseColourText(pText);
  if (!colour) return notFound;

  const Picture& bitmap = shown.bitmap;
  std::optional<Position> found;
  if (*colour == kNoColour) {
    found = FirstOutside(width, height, bitmap.width(), bitmap.height(), order);
  } else if (*colour >= 0 && *colour <= kLargestColour) {
    // The part of the area inside the bitmap; width + 1 may not fit 32 bits.
    const auto columns =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{width} + 1, bitmap.width()));
    const auto rows = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{height} + 1, bitmap.height()));
    if (columns > 0 && rows > 0)
      found = cornerscan::FirstInside(bitmap, *colour, columns, rows, order);
  }
  if (!found) return notFound;
  return {found->x, found->y};
}

std::array<SearchOutcome, 4> SearchCorners(const ShownPicture& shown,
                                           const std::array<std::string, 4>& pTexts) {
  std::array<SearchOutcome, 4> outcomes;
  std::array<std::int32_t, 4> colours{};
  bool together = shown.width >= 0 && shown.height >= 0 && shown.bitmap.format().bitCount == 24 &&
                  SearchVectors() == Vectors::Avx2;
  for (std::size_t c = 0; c < 4 && together; ++c) {
    const std::optional<std::int32_t> colour = ParseColourText(pTexts[c]);
    together = colour && *colour >= 0 && *colour <= kLargestColour;
    if (together) colours[c] = *colour;
  }
  const auto columns = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{shown.width} + 1, shown.bitmap.width()));
  const auto rows = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{shown.height} + 1, shown.bitmap.height()));
  if (!together || columns <= 0 || rows <= 0) {
    for (const Corner corner : kCorners) {
      const auto c = static_cast<std::size_t>(corner);
      outcomes[c] = SearchCorner(shown, corner, pTexts[c]);
    }
    return outcomes;
  }
  const std::array<std::optional<Position>, 4> found =
      cornerscan::FourInside24(shown.bitmap, colours, columns, rows);
  for (const Corner corner : kCorners) {
    const auto c = static_cast<std::size_t>(corner);
    const ScanOrder order = OrderOf(corner);
    outcomes[c] = found[c] ? SearchOutcome{found[c]->x, found[c]->y}
                           : SearchOutcome{order.rightToLeft ? 0 : shown.width,
                                           order.bottomUp ? 0 : shown.height};
  }
  return outcomes;
}

void TestCorner(const ShownPicture& shown, CornerFields& fields, Corner corner) {
  const std::string pText = fields.P(corner);
  WriteOutcome(fields, corner, SearchCorner(shown, corner, pText));
}

void WriteOutcome(CornerFields& fields, Corner corner, const SearchOutcome& outcome) {
  if (outcome.x) fields.SetX(corner, std::to_string(*outcome.x));
  if (outcome.y) fields.SetY(corner, std::to_string(*outcome.y));
}

}  // namespace search
}  // namespace pivex::engine
