#pragma once

#include <ostream>
#include <string>

#include "engine/SeriesRun.h"

namespace pivex::cli {

// What pivex-batch shows of a series run: one line per processed picture on
// `out`, and, when asked for, a progress bar on `err` that is cleared before
// each line and at the end.
class BatchFront final : public engine::SeriesFront {
 public:
  BatchFront(std::ostream& out, std::ostream& err, bool progressBar);
  ~BatchFront() override;
  BatchFront(const BatchFront&) = delete;
  BatchFront& operator=(const BatchFront&) = delete;

  void ShowName(const std::string& fileName) override;
  void ShowPicture() override {}
  void StepDone(const engine::SeriesStep& step) override;

  // Clears the progress bar, if one is shown.
  void ClearBar();

 private:
  void DrawBar();

  std::ostream& out_;
  std::ostream& err_;
  bool progressBar_;
  bool barShown_ = false;
  int number_ = 0;  // the series number under way, 1 to 99
  std::string name_;
};

}  // namespace pivex::cli
