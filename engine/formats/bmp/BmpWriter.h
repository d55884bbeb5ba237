#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/ByteSink.h"
#include "engine/picture/Picture.h"

namespace pivex::engine {
inline namespace formats {
inline namespace bmp {

// The BMP file of the top-left width x height pixels of `picture`, in the
// picture's format (header kind, bit count, compression, masks, colour
// table), bottom row first; no bytes at all when width or height is 0 or
// less. Made in two steps, so that a crop that cannot be written fails
// before its file is created: the constructor checks the crop and lays out
// the headers, failing with "Ressources système insuffisantes" when the crop
// is larger than the picture or its file would pass 4 GiB; Write hands the
// file's bytes to a sink, the pixel rows straight from the picture, so that
// no buffer of the file's size is needed. The picture must outlive the
// encoder, unchanged.
class BmpEncoder {
 public:
  BmpEncoder(const Picture& picture, std::int32_t width, std::int32_t height);
  // The file of an area of the picture instead, which must lie inside it
  // and, for pixels of fewer than 8 bits, start on a byte.
  BmpEncoder(const Picture& picture, const PixelArea& area);

  std::size_t fileSize() const { return fileSize_; }
  void Write(const ByteSink& sink) const;

 private:
  const Picture& picture_;
  std::int32_t top_ = 0;
  std::size_t leftByte_ = 0;  // where the area's rows start in the picture's
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool os2_ = false;
  bool withMasks_ = false;
  std::size_t entries_ = 0;    // colour-table entries written
  std::size_t entrySize_ = 4;  // bytes an entry
  std::size_t headerSize_ = 0;
  std::size_t offBits_ = 0;
  std::size_t rowLength_ = 0;
  std::size_t fileSize_ = 0;
};

// The same file whole in `out`, replaced, its memory reused.
void EncodeBmp(const Picture& picture, std::int32_t width, std::int32_t height,
               std::vector<std::uint8_t>& out);

}  // namespace bmp
}  // namespace formats
}  // namespace pivex::engine
