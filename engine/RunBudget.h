#pragma once

#include <cstddef>
#include <cstdint>

// The memory of a series run, in one place: what a run may hold is, besides
// kRunOverheadBytes, 1.5 times the bytes of its largest picture and that
// again for each picture in flight (1 on one thread, so 2.5 times); the
// pictures in flight are fitted to the memory this process may use.
// Everything below keeps to that.
namespace pivex::engine {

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

// Whether a picture of that many pixels may be made here: at most kMaxPixels,
// and few enough bytes that a series run holding it, which takes at most 2.5
// times its bytes and kRunOverheadBytes, fits in the memory this process may
// use (the lower of the machine's and its control group's limit).
bool SizeAllowed(std::int32_t width, std::int32_t height, std::uint16_t bitCount);
// The same for `bytes`, all that loading a picture holds at once.
bool BytesAllowed(std::uint64_t bytes);

// The memory the pictures of a run may use: what this process may use but
// kProgramBytes.
std::size_t PicturesMemory();

// The most bytes the JPEG file of a picture of `pictureBytes` may take when
// it is made ahead, and its crop PNG file as well: half the picture,
// kJpegInMemoryBytes at most. A screenshot's crop files take far less.
std::size_t JpegAheadBytes(std::size_t pictureBytes);

// What a run holds, against what it may hold: 1.5 times the largest picture
// it has taken and that again for each picture in flight (InFlight), and the
// overhead left to its pictures. Memory is taken in two ways: asked for
// (TryTake), for what is only worth doing while it fits, such as preparing a
// picture ahead; or counted (Take), for what the run must hold anyway, such
// as the picture shown. Not locked: its owner locks it.
class RunBudget {
 public:
  // At most `mostInFlight` pictures in flight, as many as fit in
  // `usableBytes` with the overhead, at least one.
  explicit RunBudget(std::size_t overheadBytes = kPicturesOverheadBytes, int mostInFlight = 1,
                     std::size_t usableBytes = SIZE_MAX)
      : overheadBytes_(overheadBytes), mostInFlight_(mostInFlight), usableBytes_(usableBytes) {}

  // What is left before the limit.
  std::size_t Room() const;
  // Whether `bytes` more fit, a picture of `pictureBytes` among the run's.
  bool Fits(std::size_t bytes, std::size_t pictureBytes) const;
  // Takes `bytes` when they fit, a picture of `pictureBytes` (its pixels)
  // counting among the run's pictures from then on; else changes nothing.
  bool TryTake(std::size_t bytes, std::size_t pictureBytes);
  // Takes `bytes`, whether they fit or not.
  void Take(std::size_t bytes, std::size_t pictureBytes);
  // Gives back `bytes` taken before.
  void Return(std::size_t bytes);

  std::size_t Held() const { return held_; }
  // The most ever held at once.
  std::size_t Peak() const { return peak_; }
  // The largest picture taken.
  std::size_t Largest() const { return largest_; }
  // What the run may hold with a picture of `pictureBytes` among its own.
  std::size_t Limit(std::size_t pictureBytes = 0) const;
  // The pictures in flight besides the one shown that the limit makes room
  // for, with a picture of `pictureBytes` among the run's.
  int InFlight(std::size_t pictureBytes = 0) const;

 private:
  std::size_t overheadBytes_;
  int mostInFlight_;
  std::size_t usableBytes_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  std::size_t largest_ = 0;
};

}  // namespace pivex::engine
