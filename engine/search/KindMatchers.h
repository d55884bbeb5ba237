#pragma once

#include <cstdint>
#include <optional>

#include "engine/picture/Picture.h"
#include "engine/picture/SearchVectors.h"
#include "engine/search/CornerScan.h"

// The searches of one colour by kind of pixel, each with the matchers of
// level V (see CornerMatchers.cpp, which chooses the level and the kind):
// the first position in scan order, inside the first `columns` columns and
// `rows` rows, of the colour value `colour`.
namespace pivex::engine {
inline namespace search {
namespace cornerscan {

// 1, 4 and 8 bits: the colour table's matching indices
// (PaletteMatchers.cpp).
template <Vectors V>
std::optional<Position> ScanPalette(const Picture& picture, std::int32_t colour,
                                    std::int32_t columns, std::int32_t rows, ScanOrder order);

// 16 and 32 bits: the raw values under the channel masks that read as the
// colour (BitFieldMatchers.cpp).
template <Vectors V>
std::optional<Position> ScanBitFields(const Picture& picture, std::int32_t colour,
                                      std::int32_t columns, std::int32_t rows, ScanOrder order);

extern template std::optional<Position> ScanPalette<Vectors::Scalar>(const Picture&, std::int32_t,
                                                                     std::int32_t, std::int32_t,
                                                                     ScanOrder);
extern template std::optional<Position> ScanPalette<Vectors::Sse2>(const Picture&, std::int32_t,
                                                                   std::int32_t, std::int32_t,
                                                                   ScanOrder);
extern template std::optional<Position> ScanPalette<Vectors::Avx2>(const Picture&, std::int32_t,
                                                                   std::int32_t, std::int32_t,
                                                                   ScanOrder);
extern template std::optional<Position> ScanBitFields<Vectors::Scalar>(const Picture&, std::int32_t,
                                                                       std::int32_t, std::int32_t,
                                                                       ScanOrder);
extern template std::optional<Position> ScanBitFields<Vectors::Sse2>(const Picture&, std::int32_t,
                                                                     std::int32_t, std::int32_t,
                                                                     ScanOrder);
extern template std::optional<Position> ScanBitFields<Vectors::Avx2>(const Picture&, std::int32_t,
                                                                     std::int32_t, std::int32_t,
                                                                     ScanOrder);

}  // namespace cornerscan
}  // namespace search
}  // namespace pivex::engine
