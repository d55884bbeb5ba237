#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/RunMemory.h"

namespace pivex::engine {
inline namespace series {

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

}  // namespace series
}  // namespace pivex::engine
