#pragma once

#include <ostream>
#include <string>

#include "cli/ProgressLine.h"
#include "engine/series/SeriesRun.h"

namespace pivex::cli {

// What pivex-batch shows of a series run: one line per processed picture on
// `out` (none when quiet), names escaped; and, on a terminal, a progress line
// that counts the pictures that exist, cleared before each line and at the
// end. It keeps the picture under way, for a failure to name.
class BatchFront final : public engine::SeriesFront {
 public:
  struct Settings {
    bool quiet = false;
    bool dryRun = false;  // lines without the files, which are not written
  };
  // progress: null for no progress line.
  BatchFront(std::ostream& out, ProgressLine* progress, Settings settings);
  ~BatchFront() override;
  BatchFront(const BatchFront&) = delete;
  BatchFront& operator=(const BatchFront&) = delete;

  void SeriesCounted(int pictures) override;
  void PictureFound(int number, const std::string& path) override;
  void ShowName(const std::string&) override {}
  void ShowPicture() override {}
  void StepDone(const engine::SeriesStep& step) override;

  // The path of the picture under way, as spelled on disk; empty before the
  // first.
  const std::string& CurrentPicture() const { return current_; }

  // Clears the progress line, if one is shown.
  void ClearProgress();

 private:
  void DrawProgress();

  std::ostream& out_;
  ProgressLine* progress_;
  Settings settings_;
  int total_ = 0;  // the pictures that exist
  int index_ = 0;  // the picture under way, 1 to total_
  int done_ = 0;
  std::string current_;
  std::string shownName_;  // escaped
};

}  // namespace pivex::cli
