#pragma once

#include <string>

#include "engine/crop/Crop.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/series/SeriesNaming.h"

namespace pivex::engine {
inline namespace series {

class LookAheadHooks;

// How a run is made, as its front asks. threads: 1 runs one picture at a
// time on the calling thread; N of 2 or more prepares the next pictures on
// N - 1 workers meanwhile (fewer where the system gives no more threads); 0
// prepares them on as many workers as the cores this process may run on (none
// on one core). dryRun: every picture is loaded, searched and
// cropped, and its crop files are made without being kept (TryCropFiles), so
// that the run fails where the real run would, short of the file system; no
// file is written, and the run keeps to one thread.
struct SeriesSettings {
  int threads = 0;
  bool dryRun = false;
  LookAheadHooks* hooks = nullptr;  // what a test sees of the look-ahead
};

// One picture of the series, done.
struct SeriesStep {
  int number = 0;
  std::string picturePath;  // the file read, as spelled on disk
  CropRect rect;
  std::string bmpPath;
  std::string jpgPath;
};

// What a front (the window, pivex-batch) does beside the engine's work.
class SeriesFront {
 public:
  virtual ~SeriesFront() = default;
  // The folder was read before the first number: `pictures` numbers have a
  // picture (the run may meet fewer, should files go meanwhile).
  virtual void SeriesCounted(int pictures) { (void)pictures; }
  // The picture of `number` was found at `path` (as spelled on disk) and is
  // about to be loaded; ShowName follows.
  virtual void PictureFound(int number, const std::string& path) {
    (void)number;
    (void)path;
  }
  // The file-name part of the read name about to be loaded, as built.
  virtual void ShowName(const std::string& fileName) = 0;
  // The picture was loaded into the shown picture: show it, and let pending
  // events run once.
  virtual void ShowPicture() = 0;
  // Both crop files of a picture are written (made in memory in a dry run).
  virtual void StepDone(const SeriesStep& step) { (void)step; }
  // Asked before each number: true ends the run there, normally, with the
  // files of the pictures before it complete and nothing written after.
  virtual bool StopRequested() { return false; }
};

// The series run: for every number 1 to 99 whose picture exists, load it,
// run the four corner searches and the crop, and write its crop files. A
// failure ends the run at once; files written before stay. currentFilePath
// is the scratch space of the names built. Returns the pictures processed.
// With workers the next pictures are loaded, searched and some of their
// crop files encoded meanwhile, with nothing observable changed
// (settings.threads). The shown picture is its crop once the run
// returns or fails; while it runs, a picture is seen when it is shown
// (ShowPicture), and its crop, whose files are written from the picture
// still whole, is made in memory only should the run end on it.
int RunSeries(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
              SeriesFront& front, std::string& currentFilePath,
              const SeriesSettings& settings = {});

}  // namespace series
}  // namespace pivex::engine
