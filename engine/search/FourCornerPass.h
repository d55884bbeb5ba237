#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/picture/Picture.h"
#include "engine/search/CornerScan.h"

namespace pivex::engine {
inline namespace search {
namespace cornerscan {

// The four searches of a 24-bit picture at once, in one pass over the rows
// from the top, for the colour values `colours` (0 to 0xFFFFFF) in the order
// HG, HD, BG, BD, within the first `columns` columns and `rows` rows (1 or
// more, at most the bitmap's): for each, the position its own scan order
// finds first. It pays only with its AVX2 prefilter, so it runs only at that
// level (SearchVectors() == Vectors::Avx2); below it, the four searches one
// by one read less.
std::array<std::optional<Position>, 4> FourInside24(const Picture& picture,
                                                    const std::array<std::int32_t, 4>& colours,
                                                    std::int32_t columns, std::int32_t rows);

}  // namespace cornerscan
}  // namespace search
}  // namespace pivex::engine
