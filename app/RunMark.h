#pragma once

#include <functional>

namespace pivex::app {

// Marks a series run as under way while it lives; at its end, however it
// ends, runs `atEnd`.
class RunMark {
 public:
  RunMark(bool& running, std::function<void()> atEnd);
  ~RunMark();
  RunMark(const RunMark&) = delete;
  RunMark& operator=(const RunMark&) = delete;

 private:
  bool& running_;
  std::function<void()> atEnd_;
};

}  // namespace pivex::app
