/*
 * Turns the events of a series run into output: PictureFound notes the picture under way and
 * redraws the progress line, and StepDone writes the finished picture's line to the stream. Both
 * feed the counters that DrawProgress puts into the progress text.
 */
#include "cli/BatchFront.h"

#include "cli/Escaping.h"
#include "cli/Messages.h"
#include "engine/crop/Crop.h"
#include "engine/series/SeriesNaming.h"

namespace pivex::cli {

// Quiet drops the progress line as well: the pointer is stored as null, and DrawProgress and
// ClearProgress then do nothing.
BatchFront::BatchFront(std::ostream& out, ProgressLine* progress, Settings settings)
    : out_(out), progress_(settings.quiet ? nullptr : progress), settings_(settings) {}

BatchFront::~BatchFront() {
  ClearProgress();
}

void BatchFront::SeriesCounted(int pictures) {
  total_ = pictures;
}

void BatchFront::PictureFound(int, const std::string& path) {
  current_ = path;
  shownName_ = Escaped(engine::FileNamePart(path));
  ++index_;
  // A picture that came after the count was taken.
  if (index_ > total_) total_ = index_;
  DrawProgress();
}

void BatchFront::StepDone(const engine::SeriesStep& step) {
  ++done_;
  if (settings_.quiet) return;
  // The progress line goes before the picture's line is written, and comes back only after the
  // flush, so the two do not mix.
  ClearProgress();
  // A crop with files has a width of 0 or more: of 0, or of no height, its
  // files are empty.
  const bool empty = engine::CropWidth(step.rect) == 0 || engine::CropHeight(step.rect) <= 0;
  const std::string rectangle =
      messages::RectangleLine(Escaped(step.picturePath), step.rect.left, step.rect.top,
                              step.rect.right, step.rect.bottom, empty);
  out_ << (settings_.dryRun
               ? rectangle
               : messages::StepLine(rectangle, Escaped(step.bmpPath), Escaped(step.jpgPath), empty))
       << '\n';
  out_.flush();
  DrawProgress();
}

void BatchFront::DrawProgress() {
  if (progress_ == nullptr) return;
  progress_->Show(ProgressText(done_, index_, total_, shownName_, progress_->columns()));
}

void BatchFront::ClearProgress() {
  if (progress_ != nullptr) progress_->Clear();
}

}  // namespace pivex::cli
