#include "engine/base/FreshMemory.h"

#include <malloc.h>

#include <mutex>

namespace pivex::engine {
inline namespace base {

namespace {

template <class Bytes>
void ReserveFreshOf(Bytes& bytes, std::size_t size) {
  if (size <= bytes.capacity()) return;
  Bytes fresh;
  fresh.reserve(size);  // allocated, not yet touched
  bytes.swap(fresh);
}

}  // namespace

void ReserveFresh(std::vector<std::uint8_t>& bytes, std::size_t size) {
  ReserveFreshOf(bytes, size);
}

void ReserveFresh(UnfilledBytes& bytes, std::size_t size) {
  ReserveFreshOf(bytes, size);
}

void KeepFreedMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    // glibc's largest threshold on 64 bits; a top of the heap this large
    // before it goes back.
    constexpr int kKeptBlock = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kKeptBlock);
    // One heap for every thread: a picture is freed by another thread than
    // the one that loaded it, and a thread's own heap (64 MiB at most)
    // would keep it from the thread that loads the next one.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TRIM_THRESHOLD, 4 * kKeptBlock);
  });
}

}  // namespace base
}  // namespace pivex::engine
