#pragma once

#include <cstdint>
#include <optional>

#include "engine/picture/Picture.h"
#include "engine/search/CornerScan.h"

namespace pivex::engine {
inline namespace search {
namespace cornerscan {

// The first position in scan order, inside the bitmap, of the colour value
// `colour` (0 to 0xFFFFFF), within the first `columns` columns and `rows` rows
// (1 or more, at most the bitmap's): the matcher of the picture's format.
std::optional<Position> FirstInside(const Picture& picture, std::int32_t colour,
                                    std::int32_t columns, std::int32_t rows, ScanOrder order);

}  // namespace cornerscan
}  // namespace search
}  // namespace pivex::engine
