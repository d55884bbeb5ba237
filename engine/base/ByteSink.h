#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace pivex::engine {
inline namespace base {

// Takes the next bytes of a file being written, in order.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

}  // namespace base
}  // namespace pivex::engine
