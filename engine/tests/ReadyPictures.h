#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/series/LookAhead.h"

// The look-ahead's hooks as the order test sets them: the test decides when
// each picture a worker prepares is ready, and notes how each was prepared.
namespace pivex::engine::testing {

// The longest the test waits for a state the run shows: reached only when
// the run is at fault, which the test then reports rather than hang.
constexpr auto kStuck = std::chrono::seconds(60);

// Decides, with workers, when each picture is ready, and notes how each was
// prepared.
class ReadyPictures final : public LookAheadHooks {
 public:
  // The calling thread waits until the picture is ready; a picture held
  // back (Hold) only until a worker has begun it.
  void BeforeTake(int number) override {
    std::unique_lock lock(mutex_);
    taken_.insert(number);
    Await(lock, [&] {
      return ready_.contains(number) || (heldBack_.contains(number) && begun_.contains(number));
    });
  }
  void Preparing(int number) override {
    {
      const std::lock_guard lock(mutex_);
      begun_.insert(number);
    }
    changed_.notify_all();
  }
  // A picture held back stays unready until the one it waits for is
  // prepared; that one is not marked ready before it.
  void Done(int number, const Prepared& prepared) override {
    // Left by the calling thread, which found no memory for it at once (the
    // picture before it not yet admitted): claimed again, it is done then.
    if (!prepared.loaded && !prepared.failure && !prepared.onDisk.empty()) return;
    std::unique_lock lock(mutex_);
    done_.insert(number);
    readyAtDone_[number] = ready_;
    // Made ahead: in memory, or written into files waiting for their names.
    const bool files = prepared.files.ready();
    if (prepared.jpegAhead || files) jpegAhead_.insert(number);
    if (prepared.pngAhead || (files && prepared.files.cropPath.ends_with(".png")))
      pngAhead_.insert(number);
    if (prepared.failure) failedAhead_.insert(number);
    if (std::this_thread::get_id() == caller_) byCaller_.insert(number);
    changed_.notify_all();
    if (const auto held = heldBack_.find(number); held != heldBack_.end()) {
      const int until = held->second;
      Await(lock, [&] { return done_.contains(until); });
    }
    for (const auto& [held, until] : heldBack_)
      if (until == number) Await(lock, [&] { return ready_.contains(held); });
  }
  void Ready(int number) override {
    {
      const std::lock_guard lock(mutex_);
      ready_.insert(number);
    }
    changed_.notify_all();
  }

  // The picture of `number` stays unready until that of `until` is prepared.
  void Hold(int number, int until) { heldBack_[number] = until; }
  // Waits until the picture of `number` is ready.
  void AwaitReady(int number) {
    std::unique_lock lock(mutex_);
    Await(lock, [&] { return ready_.contains(number); });
  }
  // The pictures the run came to whose JPEG files were made ahead. Those
  // after a stop or a failure may be begun or not by then: they are left
  // out.
  std::set<int> JpegAheadOfTaken() { return OfTaken(jpegAhead_); }
  // The same for the crop PNG files.
  std::set<int> PngAheadOfTaken() { return OfTaken(pngAhead_); }
  // The pictures whose load failed on a worker, the failure carried to
  // their turn.
  std::set<int> FailedAhead() { return OfTaken(failedAhead_); }
  // The pictures prepared on the calling thread: none, its part being to
  // show them and write their files.
  std::set<int> ByCaller() {
    const std::lock_guard lock(mutex_);
    return byCaller_;
  }
  // Whether the picture of `other` was ready when that of `number` was
  // prepared; none when `number` was not prepared.
  std::optional<bool> ReadyWhenDone(int number, int other) {
    const std::lock_guard lock(mutex_);
    const auto done = readyAtDone_.find(number);
    if (done == readyAtDone_.end()) return std::nullopt;
    return done->second.contains(other);
  }
  // Whether a wait came to its bound: the run never got where it should.
  bool Stuck() {
    const std::lock_guard lock(mutex_);
    return stuck_;
  }

 private:
  template <typename Reached>
  void Await(std::unique_lock<std::mutex>& lock, Reached reached) {
    if (!changed_.wait_for(lock, kStuck, reached)) stuck_ = true;
  }

  const std::thread::id caller_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, int> heldBack_;
  std::set<int> taken_, begun_, done_, ready_, jpegAhead_, pngAhead_, failedAhead_, byCaller_;
  std::map<int, std::set<int>> readyAtDone_;
  bool stuck_ = false;

  std::set<int> OfTaken(const std::set<int>& ahead) {
    const std::lock_guard lock(mutex_);
    std::set<int> made;
    std::set_intersection(ahead.begin(), ahead.end(), taken_.begin(), taken_.end(),
                          std::inserter(made, made.end()));
    return made;
  }
};

}  // namespace pivex::engine::testing
