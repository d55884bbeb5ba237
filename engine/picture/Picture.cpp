/*
 * Sizes and allocates a picture's two planes: the pixel rows, padded as in a BMP, and the low
 * bytes of 16-bit PNG samples. Both forms of Reset check the size, reserve room for the two
 * planes, size them, and record the new format and dimensions last.
 */
#include "engine/picture/Picture.h"

#include <utility>

#include "engine/base/Failure.h"
#include "engine/base/FreshMemory.h"
#include "engine/base/Messages.h"
#include "engine/picture/PictureSize.h"

namespace pivex::engine {
inline namespace picture {

std::size_t Picture::RowLength(std::int32_t width, std::uint16_t bitCount) {
  if (width <= 0) return 0;
  const std::uint64_t bits = static_cast<std::uint64_t>(width) * bitCount;
  // Rounds up to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, and (240 + 31) / 32 * 4
  // gives 32 bytes.
  return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

namespace {

std::size_t LowStride(const PictureFormat& format, std::int32_t width) {
  return width > 0 ? static_cast<std::size_t>(width) * format.png.lowBytesPerPixel() : 0;
}

}  // namespace

// Makes room without changing the plane's size or stride. The height must not be negative, as the
// cast would make it huge.
void Picture::ReserveLow(const PictureFormat& format, std::int32_t width, std::int32_t height) {
  low_.reserve(LowStride(format, width) * static_cast<std::size_t>(height));
}

// Must follow ReserveLow with the same arguments, so that the resize fits the room already made.
void Picture::ResetLow(const PictureFormat& format, std::int32_t width, std::int32_t height) {
  lowStride_ = LowStride(format, width);
  low_.resize(lowStride_ * static_cast<std::size_t>(height));
}

Picture::Picture(PictureFormat format, std::int32_t width, std::int32_t height) {
  Reset(std::move(format), width, height);
}

void Picture::Reset(PictureFormat format, std::int32_t width, std::int32_t height) {
  if (!SizeAllowed(width, height, HeldBits(format))) throw Failure(messages::kSystemResources);
  // Allocate first, so that a failed allocation never leaves a size without its bytes.
  const std::size_t stride = RowLength(width, format.bitCount);
  ReserveLow(format, width, height);
  ReserveFresh(pixels_, stride * static_cast<std::size_t>(height));
  pixels_.assign(stride * static_cast<std::size_t>(height), 0);
  ResetLow(format, width, height);
  low_.assign(low_.size(), 0);
  // Moved from only here, because the steps above still read the format.
  format_ = std::move(format);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

// Takes the same steps as Reset but does not zero the planes itself, so the caller must fill the
// rows before they are read.
void Picture::ResetUnfilled(PictureFormat format, std::int32_t width, std::int32_t height) {
  if (!SizeAllowed(width, height, HeldBits(format))) throw Failure(messages::kSystemResources);
  const std::size_t stride = RowLength(width, format.bitCount);
  ReserveLow(format, width, height);
  ReserveFresh(pixels_, stride * static_cast<std::size_t>(height));
  pixels_.resize(stride * static_cast<std::size_t>(height));
  ResetLow(format, width, height);
  format_ = std::move(format);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

}  // namespace picture
}  // namespace pivex::engine
