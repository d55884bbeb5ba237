/*
 * Runs queued jobs in posting order on one thread, sleeping while the queue is empty.
 */
#include "engine/HelperThread.h"

#include <system_error>

namespace pivex::engine {

Worker::Worker() {
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
  }
}

Worker::~Worker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Loop ends only on an empty queue, so leftover jobs would still run before the join.
    jobs_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void Worker::Post(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void Worker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // The job runs unlocked, so Post need not wait for it.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace pivex::engine
