#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace pivex::engine {
inline namespace base {

// An allocator whose elements grown without a value are left as they are
// rather than zeroed: memory about to be written whole (a picture's rows)
// is then not written twice, nor, when it is new, faulted in by the zeroing.
template <class T>
class UnfilledAllocator : public std::allocator<T> {
 public:
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };

  UnfilledAllocator() = default;
  template <class U>
  explicit UnfilledAllocator(const UnfilledAllocator<U>& /*other*/) noexcept {}

  template <class U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// Bytes that grow unfilled (resize), or filled when asked (assign).
using UnfilledBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

}  // namespace base
}  // namespace pivex::engine
