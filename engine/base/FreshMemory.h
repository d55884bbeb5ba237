#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/UnfilledBytes.h"

namespace pivex::engine {
inline namespace base {

// Makes `bytes` hold at least `size` bytes of capacity, its old contents
// dropped when it must grow: new memory is taken, not touched, so that its
// pages are first touched as the bytes are written. Ordinary pages: huge
// pages cost more, not less, where the machine gives back to its host the
// memory it leaves free (a virtual machine's free page reporting), since
// each one taken from that memory is then made anew, 2 MiB at a time, on the
// thread that touches it. On failure to allocate, `bytes` is left as it was.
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
