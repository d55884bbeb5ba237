#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace pivex::engine {

// Takes a file's next bytes, in file order, chunk after chunk. A sink that
// writes to a file fails with "Erreur d'écriture dans le flux".
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

}  // namespace pivex::engine
