#pragma once

#include <cstdint>
#include <optional>

namespace pivex::report {

// A picture's size in pixels.
struct PixelSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The width and height of the frame header of the JPEG file open as `fd`,
// found by following the marker segments from the start of the file (read by
// position: the file offset stays where it was). Nothing when the file holds
// no such frame: empty, cut short, not a JPEG file, or a frame of no pixels.
// Fails with "Erreur de lecture du flux" when reading fails; a stop request
// (engine/base/Interruption.h) ends a long search with Interrupted.
std::optional<PixelSize> JpegFrameSize(int fd);

}  // namespace pivex::report
