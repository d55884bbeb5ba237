/*
 * Passes a series run's progress to the window's callbacks and answers its stop query from a flag
 * held by reference, which must outlive this object.
 */
#include "app/WindowSeriesFront.h"

#include <QCoreApplication>

#include <utility>

namespace pivex::app {

WindowSeriesFront::WindowSeriesFront(std::function<void(const std::string&)> showName,
                                     std::function<void()> showPicture,
                                     std::function<void(int)> stepDone, const bool& stop)
    : showName_(std::move(showName)),
      showPicture_(std::move(showPicture)),
      stepDone_(std::move(stepDone)),
      stop_(stop) {}

void WindowSeriesFront::ShowName(const std::string& fileName) {
  showName_(fileName);
}

void WindowSeriesFront::ShowPicture() {
  showPicture_();
}

void WindowSeriesFront::StepDone(const engine::SeriesStep& step) {
  stepDone_(step.number);
}

bool WindowSeriesFront::StopRequested() {
  // Handlers run here may set the flag, so it is read afterwards; read first, a pending close
  // would go unseen until the next call.
  QCoreApplication::processEvents();
  return stop_;
}

}  // namespace pivex::app
