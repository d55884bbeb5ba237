/*
 * Sizes a picture's pixel buffer for a format, width and height. Both resets check the size first,
 * then get the buffer, and store the format, dimensions and stride last, so a refused size changes
 * nothing.
 */
#include "engine/Picture.h"

#include <utility>

#include "engine/Failure.h"
#include "engine/HugePages.h"
#include "engine/Messages.h"
#include "engine/RunBudget.h"

namespace pivex::engine {

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 gives 4
// words, so 16 bytes.
std::size_t Picture::RowLength(std::int32_t width, std::uint16_t bitCount) {
  if (width <= 0) return 0;
  const std::uint64_t bits = static_cast<std::uint64_t>(width) * bitCount;
  return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

Picture::Picture(PictureFormat format, std::int32_t width, std::int32_t height) {
  Reset(std::move(format), width, height);
}

void Picture::Reset(PictureFormat format, std::int32_t width, std::int32_t height) {
  if (!SizeAllowed(width, height, format.bitCount)) throw Failure(messages::kSystemResources);
  // Allocate first, so that a failed allocation never leaves a size without its bytes.
  const std::size_t stride = RowLength(width, format.bitCount);
  ReserveFresh(pixels_, stride * static_cast<std::size_t>(height));
  pixels_.assign(stride * static_cast<std::size_t>(height), 0);
  format_ = std::move(format);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

// Unlike Reset, writes no zeros over bytes the buffer already holds, so the caller must fill the
// rows before reading them.
void Picture::ResetUnfilled(PictureFormat format, std::int32_t width, std::int32_t height) {
  if (!SizeAllowed(width, height, format.bitCount)) throw Failure(messages::kSystemResources);
  const std::size_t stride = RowLength(width, format.bitCount);
  ReserveFresh(pixels_, stride * static_cast<std::size_t>(height));
  pixels_.resize(stride * static_cast<std::size_t>(height));
  format_ = std::move(format);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

}  // namespace pivex::engine
