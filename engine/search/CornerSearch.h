#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"

namespace pivex::engine {
inline namespace search {

// Where a search leaves its corner's X and Y fields; an empty value leaves
// that field as it was.
struct SearchOutcome {
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  bool operator==(const SearchOutcome&) const = default;
};

// The search of one corner over the (width + 1) x (height + 1) positions of
// the shown area, in the corner's scan order (columns outer, rows inner), for
// the position whose colour text equals pText exactly. Without a match the
// fields end at the last position tested. A negative width changes no field;
// a negative height leaves Y alone and X at the last column. Computed from the
// pixel memory in about one pass, with no text work per pixel.
SearchOutcome SearchCorner(const ShownPicture& shown, Corner corner, std::string_view pText);

// The four searches of one picture at once, in the order HG, HD, BG, BD, each
// with its own P text: the same outcomes as four SearchCorner calls.
std::array<SearchOutcome, 4> SearchCorners(const ShownPicture& shown,
                                           const std::array<std::string, 4>& pTexts);

// The Test button of a corner: reads its P field, searches, writes its X and
// Y fields.
void TestCorner(const ShownPicture& shown, CornerFields& fields, Corner corner);

// Writes a search's outcome into the corner's X and Y fields: those it has.
void WriteOutcome(CornerFields& fields, Corner corner, const SearchOutcome& outcome);

}  // namespace search
}  // namespace pivex::engine
