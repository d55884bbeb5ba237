#pragma once

#include <cstddef>
#include <functional>

namespace pivex::engine {
inline namespace picture {

// Asked with the bytes a picture takes once decoded, known from its file's
// header, before any memory is taken for them: whether to load it.
using PictureGate = std::function<bool(std::size_t pictureBytes)>;

}  // namespace picture
}  // namespace pivex::engine
