#pragma once

#include <cstdint>

namespace pivex::engine {
inline namespace picture {

// Whether a picture of that many pixels may be made here: at most kMaxPixels,
// and few enough bytes that a series run holding it, which takes at most 2.5
// times its bytes and kRunOverheadBytes (base/RunMemory.h), fits in the
// memory this process may use (the lower of the machine's and its control
// group's limit).
bool SizeAllowed(std::int32_t width, std::int32_t height, std::uint16_t bitCount);
// The same for `bytes`, all that the load of a picture holds at once.
bool BytesAllowed(std::uint64_t bytes);

}  // namespace picture
}  // namespace pivex::engine
