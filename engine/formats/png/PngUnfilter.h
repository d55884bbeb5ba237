#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/picture/SearchVectors.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

// Undoes the filter of one row of PNG samples in place: `row` holds the
// filter type (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) then rowBytes
// filtered bytes, which become the row's samples; `prior` the samples of the
// row above, already unfiltered, or null for the first row (read as zeros).
// `pixelBytes` (1 to 8) is how far back the filters look: the bytes of a
// pixel, 1 for pixels of fewer than 8 bits. False, the row unchanged, for a
// filter type PNG does not have. At the SSE2 level and above, rows of 3- and
// 4-byte pixels are undone a pixel at a time in vector registers; the other
// level, and other pixels, by plain loops, with the same result.
bool UnfilterRow(std::uint8_t* row, const std::uint8_t* prior, std::size_t rowBytes,
                 std::size_t pixelBytes, Vectors level);

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
