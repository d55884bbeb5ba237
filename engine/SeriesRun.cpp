#include "engine/SeriesRun.h"

#include <sys/stat.h>

#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/BmpReader.h"
#include "engine/BmpWriter.h"
#include "engine/CornerSearch.h"
#include "engine/CropFiles.h"
#include "engine/FileWrite.h"
#include "engine/Interruption.h"
#include "engine/JpegWriter.h"
#include "engine/Picture.h"
#include "engine/SeriesFolder.h"
#include "engine/SeriesNaming.h"

// Two ways to run a series, with the same outcome to the byte and the same
// order of everything a front or the file system sees:
//
// - one thread: each number in turn, as the user would by hand;
// - two pictures in flight: while the calling thread encodes the JPEG file of
//   picture n, a helper thread writes its BMP file and then prepares the next
//   picture (load and the four searches). What the helper does ahead is
//   invisible: the calling thread still makes every existence test in turn,
//   and takes the picture loaded ahead only when it is the same file,
//   unchanged since it was read, else loads it itself; so a load failure is
//   met at its number, after the files of n, and everything prepared ahead is
//   dropped when n fails. The BMP file of n is always complete before its
//   JPEG file is written, and a failed BMP file keeps the JPEG file from being
//   written, as in the one-thread run.

namespace pivex::engine {

namespace {

constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 99;

// 1 keeps the run on the calling thread, 2 or more asks for the helper
// thread, which 0 uses when the machine has two cores or more.
bool TwoPicturesInFlight(const SeriesSettings& settings) {
  if (settings.threads == 1) return false;
  if (settings.threads >= 2) return true;
  return std::thread::hardware_concurrency() >= 2;
}

void ShowLoaded(ShownPicture& shown, Picture& loaded) {
  std::swap(shown.bitmap, loaded);
  shown.width = shown.bitmap.width();
  shown.height = shown.bitmap.height();
}

std::array<std::string, 4> PTexts(const CornerFields& fields) {
  std::array<std::string, 4> texts;
  for (const Corner corner : kCorners) texts[static_cast<std::size_t>(corner)] = fields.P(corner);
  return texts;
}

void SetFields(CornerFields& fields, Corner corner, const SearchOutcome& outcome) {
  if (outcome.x) fields.SetX(corner, std::to_string(*outcome.x));
  if (outcome.y) fields.SetY(corner, std::to_string(*outcome.y));
}

// Builds the read name of a number into currentFilePath and finds its file.
std::optional<std::string> FindPicture(const SeriesNames& names, const SeriesFolder& folder,
                                       int number, std::string& currentFilePath) {
  currentFilePath = NumberedName(names.workDirectory, names.readPattern, number, ".bmp");
  return folder.Find(currentFilePath);
}

// The numbers whose picture exists, as the folder read at the start shows.
int CountPictures(const SeriesNames& names, const SeriesFolder& folder) {
  int pictures = 0;
  for (int number = kFirstNumber; number <= kLastNumber; ++number) {
    if (folder.Find(NumberedName(names.workDirectory, names.readPattern, number, ".bmp"))) {
      ++pictures;
    }
  }
  return pictures;
}

int RunOnOneThread(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
                   SeriesFront& front, std::string& currentFilePath, bool dryRun) {
  // The folder is read once; every name is still built and tested anew.
  const SeriesFolder folder(names.workDirectory, names.samplePath);
  front.SeriesCounted(CountPictures(names, folder));
  // The picture is loaded here, then swapped with the shown one, so that the
  // memory of one picture serves the next and a failed load leaves the shown
  // picture as it was.
  Picture loaded;
  int processed = 0;
  for (int number = kFirstNumber; number <= kLastNumber; ++number) {
    CheckInterruption();
    if (front.StopRequested()) break;
    const std::optional<std::string> onDisk = FindPicture(names, folder, number, currentFilePath);
    if (!onDisk) continue;

    front.PictureFound(number, *onDisk);
    front.ShowName(FileNamePart(currentFilePath));
    LoadBmp(*onDisk, loaded);
    ShowLoaded(shown, loaded);
    front.ShowPicture();

    // The four Test buttons in turn; nothing can change a P text meanwhile,
    // so the four searches are made at once.
    const std::array<SearchOutcome, 4> outcomes = SearchCorners(shown, PTexts(fields));
    for (const Corner corner : kCorners)
      SetFields(fields, corner, outcomes[static_cast<std::size_t>(corner)]);
    const CropRect rect = Resultat(shown, fields);

    currentFilePath = NumberedName(names.workDirectory, names.writePattern, number, "");
    if (dryRun) {
      TryCropFiles(shown);
    } else {
      WriteCropFiles(shown, currentFilePath);
    }
    ++processed;
    front.StepDone({number, *onDisk, rect, currentFilePath + ".bmp", currentFilePath + ".jpg"});
  }
  return processed;
}

// One helper thread for a run: runs the jobs posted to it in turn. Its
// destructor drops the jobs not yet started, waits for the one under way and
// ends the thread.
class Helper {
 public:
  Helper() : thread_([this] { Loop(); }) {}
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  ~Helper() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      jobs_.clear();
    }
    changed_.notify_all();
    thread_.join();
  }

  // Returns the job's ticket for Wait. A job must not throw.
  int Post(std::function<void()> job) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      ++posted_;
    }
    changed_.notify_all();
    return posted_;
  }

  // Until the job of that ticket, and all before it, have run.
  void Wait(int ticket) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= ticket; });
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping
      std::function<void()> job = std::move(jobs_.front());
      jobs_.erase(jobs_.begin());
      lock.unlock();
      job();
      lock.lock();
      ++done_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void()>> jobs_;
  int posted_ = 0;
  int done_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

// A file's identity and last change: whether the file at a path is still the
// one that was read.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FileStamp> Stamp(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// The next picture of the series, prepared ahead of the calling thread.
struct Ahead {
  bool loaded = false;  // and searched
  int number = 0;
  std::string onDisk;
  std::optional<FileStamp> stamp;     // taken before the load
  ShownPicture area;                  // the picture loaded, its area its whole size
  std::array<std::string, 4> pTexts;  // the texts the searches were made with
  std::array<SearchOutcome, 4> outcomes;
};

// The first picture from `first` on: loaded and searched. Never throws: when
// anything fails, nothing is prepared, and the calling thread meets the
// failure itself when it loads that picture.
void Prepare(const SeriesNames& names, const SeriesFolder& folder, int first, Ahead& ahead) {
  ahead.loaded = false;
  try {
    for (int number = first; number <= kLastNumber; ++number) {
      const std::optional<std::string> onDisk =
          folder.Find(NumberedName(names.workDirectory, names.readPattern, number, ".bmp"));
      if (!onDisk) continue;
      ahead.number = number;
      ahead.onDisk = *onDisk;
      ahead.stamp = Stamp(ahead.onDisk);
      if (!ahead.stamp) return;
      LoadBmp(ahead.onDisk, ahead.area.bitmap);
      ahead.area.width = ahead.area.bitmap.width();
      ahead.area.height = ahead.area.bitmap.height();
      ahead.outcomes = SearchCorners(ahead.area, ahead.pTexts);
      ahead.loaded = true;
      return;
    }
  } catch (...) {
    ahead.loaded = false;
  }
}

int RunTwoInFlight(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
                   SeriesFront& front, std::string& currentFilePath) {
  const SeriesFolder folder(names.workDirectory, names.samplePath);
  front.SeriesCounted(CountPictures(names, folder));
  Ahead ahead;
  Picture loaded;  // a picture the calling thread loads itself
  std::vector<std::uint8_t> bmpBytes, jpegBytes;
  std::exception_ptr bmpFailure;
  // Declared last, so that it ends (waiting for its job under way) before
  // anything its jobs use goes.
  Helper helper;

  ahead.pTexts = PTexts(fields);
  int prepared = helper.Post([&] { Prepare(names, folder, kFirstNumber, ahead); });
  int processed = 0;
  for (int number = kFirstNumber; number <= kLastNumber; ++number) {
    CheckInterruption();
    if (front.StopRequested()) break;
    // The existence tests are made here, in turn, as on one thread.
    const std::optional<std::string> onDisk = FindPicture(names, folder, number, currentFilePath);
    if (!onDisk) continue;

    front.PictureFound(number, *onDisk);
    front.ShowName(FileNamePart(currentFilePath));
    // The picture loaded ahead when it is this very file, unchanged since it
    // was read; else it is loaded now, with the one-thread run's failures.
    helper.Wait(prepared);
    const bool fromAhead = ahead.loaded && ahead.number == number && ahead.onDisk == *onDisk &&
                           ahead.stamp == Stamp(*onDisk);
    if (fromAhead) {
      ShowLoaded(shown, ahead.area.bitmap);
    } else {
      LoadBmp(*onDisk, loaded);
      ShowLoaded(shown, loaded);
    }
    front.ShowPicture();

    // The four Test buttons; the searches made ahead hold while the P texts
    // are still theirs.
    const std::array<std::string, 4> pTexts = PTexts(fields);
    const std::array<SearchOutcome, 4> outcomes =
        fromAhead && pTexts == ahead.pTexts ? ahead.outcomes : SearchCorners(shown, pTexts);
    for (const Corner corner : kCorners)
      SetFields(fields, corner, outcomes[static_cast<std::size_t>(corner)]);
    const CropRect rect = Resultat(shown, fields);

    currentFilePath = NumberedName(names.workDirectory, names.writePattern, number, "");
    const std::string bmpPath = currentFilePath + ".bmp";
    const std::string jpgPath = currentFilePath + ".jpg";
    const std::int32_t width = shown.width, height = shown.height;
    ahead.pTexts = PTexts(fields);
    const auto prepareNext = [&, number] { Prepare(names, folder, number + 1, ahead); };
    if (width <= 0 || height <= 0 || width > shown.bitmap.width() ||
        height > shown.bitmap.height()) {
      // Empty, negative or larger than the bitmap: the writer's own way.
      WriteCropFiles(shown, currentFilePath);
      prepared = helper.Post(prepareNext);
    } else {
      bmpFailure = nullptr;
      const int bmpWritten = helper.Post([&] {
        try {
          EncodeBmp(shown.bitmap, width, height, bmpBytes);
          WriteFileReplacing(bmpPath, bmpBytes);
        } catch (...) {
          bmpFailure = std::current_exception();
        }
      });
      prepared = helper.Post([&, prepareNext] {
        if (!bmpFailure) prepareNext();
      });
      std::exception_ptr jpegFailure;
      try {
        EncodeJpeg(shown.bitmap, width, height, jpegBytes);
      } catch (...) {
        jpegFailure = std::current_exception();
      }
      helper.Wait(bmpWritten);
      if (bmpFailure) std::rethrow_exception(bmpFailure);
      AfterBmpWritten(bmpPath, jpgPath, [&] {
        if (jpegFailure) std::rethrow_exception(jpegFailure);
        WriteFileReplacing(jpgPath, jpegBytes);
      });
    }
    ++processed;
    front.StepDone({number, *onDisk, rect, bmpPath, jpgPath});
  }
  return processed;
}

}  // namespace

int RunSeries(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
              SeriesFront& front, std::string& currentFilePath, const SeriesSettings& settings) {
  if (!settings.dryRun && TwoPicturesInFlight(settings)) {
    return RunTwoInFlight(names, shown, fields, front, currentFilePath);
  }
  return RunOnOneThread(names, shown, fields, front, currentFilePath, settings.dryRun);
}

}  // namespace pivex::engine
