#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

namespace pivex::engine {

// The jobs' results, handed from the thread that ran them to the calling
// thread in the order the jobs were posted: values, or the failure a job
// ended with.
template <class T>
class Results {
 public:
  void Add(std::variant<T, std::exception_ptr> result) {
    {
      const std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    added_.notify_all();
  }

  // Waits for the oldest result and takes it; a failure is thrown again.
  T Take() {
    std::unique_lock lock(mutex_);
    added_.wait(lock, [this] { return !results_.empty(); });
    std::variant<T, std::exception_ptr> result = std::move(results_.front());
    results_.pop_front();
    lock.unlock();
    if (auto* failure = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*failure);
    return std::move(std::get<T>(result));
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::deque<std::variant<T, std::exception_ptr>> results_;
};

// A thread that runs the jobs posted to it in turn, when the system gives
// one. Its destructor drops the jobs not yet started, waits for the one under
// way and ends the thread.
class Worker {
 public:
  // No thread to be had (a process limit, little memory) leaves the worker
  // without one: running() tells.
  Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();

  bool running() const { return thread_.joinable(); }

  // A job must not throw: it hands its outcome on through its results.
  void Post(std::function<void()> job);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace pivex::engine
