#pragma once

#include <functional>
#include <string>

#include "engine/series/SeriesRun.h"

namespace pivex::app {

// What the window shows of a series run.
class WindowSeriesFront final : public engine::SeriesFront {
 public:
  WindowSeriesFront(std::function<void(const std::string&)> showName,
                    std::function<void()> showPicture, std::function<void(int)> stepDone,
                    const bool& stop);
  void ShowName(const std::string& fileName) override;
  void ShowPicture() override;
  void StepDone(const engine::SeriesStep& step) override;
  // Events run before the next picture is begun: a close that came while the
  // picture before was written stops the run before anything of the next.
  bool StopRequested() override;

 private:
  std::function<void(const std::string&)> showName_;
  std::function<void()> showPicture_;
  std::function<void(int)> stepDone_;
  const bool& stop_;
};

}  // namespace pivex::app
