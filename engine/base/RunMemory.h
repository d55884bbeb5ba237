#pragma once

#include <algorithm>
#include <cstddef>

// The memory of a series run, in one place: what a run may hold is, besides
// kRunOverheadBytes, 1.5 times the bytes of its largest picture and that
// again for each picture in flight (one on one thread: 2.5 times), the
// pictures in flight fitted to the memory this process may use; everything
// below keeps to that (the pictures allowed: picture/PictureSize.h; what a
// run holds: series/RunBudget.h).
namespace pivex::engine {
inline namespace base {

// The memory a series run may take besides 2.5 times its largest picture:
// the program, its buffers and stacks.
inline constexpr std::size_t kRunOverheadBytes = std::size_t{40} << 20;

// The part of kRunOverheadBytes that the program itself takes whatever the
// pictures: its code and libraries, stacks, buffers and the JPEG file being
// written in memory. The rest is left to the pictures a run counts.
inline constexpr std::size_t kProgramBytes = std::size_t{24} << 20;
inline constexpr std::size_t kPicturesOverheadBytes = kRunOverheadBytes - kProgramBytes;

// The most bytes of a file read at once where a file is read in chunks.
inline constexpr std::size_t kFileChunkBytes = std::size_t{256} << 10;

// The most bytes of a JPEG crop file held in memory: one written is held
// whole below this and streamed above it; one made ahead, as a crop PNG file
// made ahead, is dropped beyond it.
inline constexpr std::size_t kJpegInMemoryBytes = std::size_t{16} << 20;

// The most bytes the JPEG file of a picture of `pictureBytes` may take when
// it is made ahead, and its crop PNG file as well: half the picture,
// kJpegInMemoryBytes at most. A screenshot's crop files take far less.
inline std::size_t JpegAheadBytes(std::size_t pictureBytes) {
  return std::min(kJpegInMemoryBytes, pictureBytes / 2);
}

// The largest crop whose files are written ahead, by the bytes of its
// pixels (about its BMP file's size, more than its PNG and JPEG files'): a
// screenshot's crop takes a few megabytes, an UHD one 13 MB. A larger crop's
// files are written in its turn, so that files written ahead into a file
// system held in memory (/dev/shm, a /tmp in memory) take little of it
// beside what the run holds.
inline constexpr std::size_t kFilesAheadBytes = std::size_t{32} << 20;

}  // namespace base
}  // namespace pivex::engine
