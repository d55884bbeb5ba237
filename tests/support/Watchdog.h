#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// A bound on a step that waits inside the code under test, where no hook of
// the test can bound the wait: past `limit`, the test program says what got
// stuck and aborts, so that a fault fails the test instead of hanging it
// until ctest's timeout.
namespace pivex::testsupport {

class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::string what)
      : what_(std::move(what)), watcher_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "stuck for %lld s: %s\n", static_cast<long long>(limit.count()),
                         what_.c_str());
            std::abort();
          }
        }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    watcher_.join();
  }

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watcher_;  // last: started once the rest is ready
};

}  // namespace pivex::testsupport
