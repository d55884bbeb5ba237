#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/UnfilledBytes.h"

namespace pivex::engine {
inline namespace base {

// Makes `bytes` hold at least `size` bytes of capacity, its old contents
// dropped when it must grow. Large new memory asks the system for huge pages
// before anything touches it: fresh memory costs a page fault per 4 KB page
// otherwise, which for a picture of several megabytes is thousands of faults.
// On failure to allocate, `bytes` is left as it was.
void ReserveFresh(std::vector<std::uint8_t>& bytes, std::size_t size);
void ReserveFresh(UnfilledBytes& bytes, std::size_t size);

// Makes memory freed by the process stay its own to be taken again, up to
// pictures of 32 MiB, and for every thread: the next picture's memory is
// then the last one's, whichever thread freed it, its pages already there,
// instead of fresh pages faulted in and zeroed. Set once for the process,
// before its threads allocate; larger blocks still go back to the system as
// they are freed.
void KeepFreedMemory();

}  // namespace base
}  // namespace pivex::engine
