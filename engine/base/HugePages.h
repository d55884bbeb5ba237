#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pivex::engine {
inline namespace base {

// Makes `bytes` hold at least `size` bytes of capacity, its old contents
// dropped when it must grow. Large new memory asks the system for huge pages
// before anything touches it: fresh memory costs a page fault per 4 KB page
// otherwise, which for a picture of several megabytes is thousands of faults.
// On failure to allocate, `bytes` is left as it was.
void ReserveFresh(std::vector<std::uint8_t>& bytes, std::size_t size);

}  // namespace base
}  // namespace pivex::engine
