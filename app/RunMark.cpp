/*
 * Sets the caller's flag, then clears it before the end callback, which therefore reads false.
 */
#include "app/RunMark.h"

#include <utility>

namespace pivex::app {

RunMark::RunMark(bool& running, std::function<void()> atEnd)
    : running_(running), atEnd_(std::move(atEnd)) {
  running_ = true;
}

RunMark::~RunMark() {
  running_ = false;
  atEnd_();
}

}  // namespace pivex::app
