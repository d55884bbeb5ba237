#include "engine/SeriesRun.h"

#include <sys/stat.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "engine/BmpReader.h"
#include "engine/CornerSearch.h"
#include "engine/CropFiles.h"
#include "engine/Interruption.h"
#include "engine/Picture.h"
#include "engine/RegularFile.h"
#include "engine/SeriesFolder.h"
#include "engine/SeriesNaming.h"

// One loop runs the series, the same to the byte and in the same order of
// everything a front or the file system sees, whether a helper thread works
// beside it or not:
//
// - the calling thread makes every existence test in turn, shows each
//   picture, makes its searches and crop, encodes its JPEG file and writes
//   it;
// - the BMP file of picture n, and then the preparing of the next picture
//   (its load and its four searches), are jobs of the look-ahead. With a
//   helper thread they run there, while the calling thread encodes the JPEG
//   file of n; without one, the BMP file is written at once and nothing is
//   prepared.
//
// What the helper prepares is invisible: the calling thread takes the picture
// prepared only when it is the same file, unchanged since it was read, else
// loads it itself, so that a load failure is met at its number, after the
// files of n; everything prepared is dropped when n fails. The BMP file of n
// is complete before its JPEG file is written, and a failed BMP file keeps
// the JPEG file from being written.
//
// Memory: the run holds two pictures, the shown one and a spare one into
// which the next is loaded, by either thread; looking ahead takes no third.
// Files are written from the picture's rows, the JPEG bytes held only while
// they stay small (JpegCropFile).

namespace pivex::engine {

namespace {

// 1 keeps the run on the calling thread, 2 or more asks for the helper
// thread, which 0 uses when the machine has two cores or more.
bool WantsHelper(const SeriesSettings& settings) {
  if (settings.threads == 1) return false;
  if (settings.threads >= 2) return true;
  return std::thread::hardware_concurrency() >= 2;
}

using CornerTextArray = std::array<std::string, 4>;

CornerTextArray PTexts(const CornerFields& fields) {
  CornerTextArray texts;
  for (const Corner corner : kCorners) texts[static_cast<std::size_t>(corner)] = fields.P(corner);
  return texts;
}

// The numbers whose picture exists, as the folder read at the start shows.
int CountPictures(const SeriesNames& names, const SeriesFolder& folder) {
  int pictures = 0;
  for (int number = kFirstSeriesNumber; number <= kLastSeriesNumber; ++number) {
    if (folder.Find(NumberedName(names.workDirectory, names.readPattern, number, ".bmp"))) {
      ++pictures;
    }
  }
  return pictures;
}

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
  const std::optional<struct stat> status = RegularFileStatus(path);
  if (!status) return std::nullopt;
  return FileStamp{status->st_dev, status->st_ino, status->st_size, status->st_mtim,
                   status->st_ctim};
}

// The spare picture as the look-ahead hands it back: its memory always, and
// the next picture of the series in it when one was prepared.
struct Prepared {
  ShownPicture area;    // the picture loaded, its area its whole size
  bool loaded = false;  // and searched
  int number = 0;
  std::string onDisk;
  FileStamp stamp;         // taken before the load
  CornerTextArray pTexts;  // the texts the searches were made with
  std::array<SearchOutcome, 4> outcomes;

  // Whether this is the picture of `number`, found at `path`, unchanged.
  bool Holds(int wanted, const std::string& path) const {
    return loaded && number == wanted && onDisk == path && Stamp(path) == stamp;
  }
};

// The first picture from `first` on, loaded into `prepared.area` and
// searched. Never throws: when anything fails nothing is prepared, and the
// calling thread meets the failure itself when it loads that picture.
void PrepareFrom(const SeriesNames& names, const SeriesFolder& folder, int first,
                 Prepared& prepared) {
  prepared.loaded = false;
  try {
    for (int number = first; number <= kLastSeriesNumber; ++number) {
      const std::optional<std::string> onDisk =
          folder.Find(NumberedName(names.workDirectory, names.readPattern, number, ".bmp"));
      if (!onDisk) continue;
      const std::optional<FileStamp> stamp = Stamp(*onDisk);
      if (!stamp) return;
      prepared.number = number;
      prepared.onDisk = *onDisk;
      prepared.stamp = *stamp;
      ShownPicture& area = prepared.area;
      LoadBmp(prepared.onDisk, area.bitmap);
      area.width = area.bitmap.width();
      area.height = area.bitmap.height();
      prepared.outcomes = SearchCorners(area, prepared.pTexts);
      prepared.loaded = true;
      return;
    }
  } catch (...) {
    prepared.loaded = false;
  }
}

// One job's result, handed from the thread that ran it to the calling thread:
// a value, or the failure the job ended with.
template <class T>
class Slot {
 public:
  void Fill(std::variant<T, std::exception_ptr> result) {
    {
      const std::lock_guard lock(mutex_);
      result_ = std::move(result);
    }
    filled_.notify_all();
  }

  // Waits for the result and empties the slot; a failure is thrown again.
  T Take() {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return result_.has_value(); });
    std::variant<T, std::exception_ptr> result = std::move(*result_);
    result_.reset();
    lock.unlock();
    if (auto* failure = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*failure);
    return std::move(std::get<T>(result));
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;
  std::optional<std::variant<T, std::exception_ptr>> result_;
};

// A thread that runs the jobs posted to it in turn, when the system gives
// one. Its destructor drops the jobs not yet started, waits for the one under
// way and ends the thread.
class Worker {
 public:
  // No thread to be had (a process limit, little memory) leaves the worker
  // without one: running() tells.
  Worker() {
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
    }
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      jobs_.clear();
    }
    changed_.notify_all();
    thread_.join();
  }

  bool running() const { return thread_.joinable(); }

  // A job must not throw: it hands its outcome on through a slot.
  void Post(std::function<void()> job) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

// The jobs that may run beside the calling thread: the BMP file of the
// picture shown, and the preparing of the next picture. Each hands its result
// back through a slot of its own. Without a helper thread the BMP file is
// written at once and nothing is prepared.
class LookAhead {
 public:
  LookAhead(const SeriesNames& names, const SeriesFolder& folder, bool helperThread)
      : names_(names), folder_(folder) {
    if (helperThread) worker_.emplace();
  }

  // Prepares the first picture from `first` on into `spare`, searched with
  // `pTexts`.
  void Prepare(int first, const CornerTextArray& pTexts, Picture spare) {
    if (!OnHelper()) {
      prepared_.Fill(Unprepared(std::move(spare)));
      return;
    }
    worker_->Post([this, first, pTexts, memory = std::move(spare)]() mutable {
      prepared_.Fill(PrepareNow(first, pTexts, std::move(memory)));
    });
  }

  // Writes the BMP file of the crop of `bitmap`, which stays unchanged until
  // TakeBmpWritten; then, when it is written, prepares as Prepare does.
  void WriteBmpThenPrepare(const Picture& bitmap, std::int32_t width, std::int32_t height,
                           const std::string& path, int first, const CornerTextArray& pTexts,
                           Picture spare) {
    if (!OnHelper()) {
      bmpWritten_.Fill(WriteBmp(bitmap, width, height, path));
      prepared_.Fill(Unprepared(std::move(spare)));
      return;
    }
    worker_->Post(
        [this, &bitmap, width, height, path, first, pTexts, memory = std::move(spare)]() mutable {
          std::variant<std::monostate, std::exception_ptr> written =
              WriteBmp(bitmap, width, height, path);
          const bool failed = written.index() != 0;
          bmpWritten_.Fill(std::move(written));
          prepared_.Fill(failed ? Unprepared(std::move(memory))
                                : PrepareNow(first, pTexts, std::move(memory)));
        });
  }

  // The spare picture back, with the next picture in it when prepared.
  Prepared TakePrepared() { return prepared_.Take(); }
  // Once the BMP file is written; its failure is thrown here.
  void TakeBmpWritten() { bmpWritten_.Take(); }

 private:
  bool OnHelper() const { return worker_ && worker_->running(); }

  static Prepared Unprepared(Picture spare) {
    Prepared prepared;
    prepared.area.bitmap = std::move(spare);
    return prepared;
  }

  Prepared PrepareNow(int first, const CornerTextArray& pTexts, Picture spare) const {
    Prepared prepared = Unprepared(std::move(spare));
    prepared.pTexts = pTexts;
    PrepareFrom(names_, folder_, first, prepared);
    return prepared;
  }

  static std::variant<std::monostate, std::exception_ptr> WriteBmp(const Picture& bitmap,
                                                                   std::int32_t width,
                                                                   std::int32_t height,
                                                                   const std::string& path) {
    try {
      WriteBmpCropFile(bitmap, width, height, path);
      return std::monostate{};
    } catch (...) {
      return std::current_exception();
    }
  }

  const SeriesNames& names_;
  const SeriesFolder& folder_;
  Slot<Prepared> prepared_;
  Slot<std::monostate> bmpWritten_;
  std::optional<Worker> worker_;  // last: its jobs use the rest, it ends first
};

}  // namespace

int RunSeries(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
              SeriesFront& front, std::string& currentFilePath, const SeriesSettings& settings) {
  // The folder is read once; every name is still built and tested anew.
  const SeriesFolder folder(names.workDirectory, names.samplePath);
  front.SeriesCounted(CountPictures(names, folder));
  JpegCropFile jpeg;  // its memory kept from one picture to the next
  // A dry run keeps to one thread.
  LookAhead lookAhead(names, folder, !settings.dryRun && WantsHelper(settings));

  // A picture is loaded into the spare one, then swapped with the shown one,
  // so that the memory of one picture serves the next and a failed load
  // leaves the shown picture as it was.
  lookAhead.Prepare(kFirstSeriesNumber, PTexts(fields), Picture());
  int processed = 0;
  for (int number = kFirstSeriesNumber; number <= kLastSeriesNumber; ++number) {
    CheckInterruption();
    if (front.StopRequested()) break;
    currentFilePath = NumberedName(names.workDirectory, names.readPattern, number, ".bmp");
    const std::optional<std::string> onDisk = folder.Find(currentFilePath);
    if (!onDisk) continue;

    front.PictureFound(number, *onDisk);
    front.ShowName(FileNamePart(currentFilePath));
    Prepared next = lookAhead.TakePrepared();
    const bool fromAhead = next.Holds(number, *onDisk);
    if (!fromAhead) LoadBmp(*onDisk, next.area.bitmap);
    std::swap(shown.bitmap, next.area.bitmap);
    shown.width = shown.bitmap.width();
    shown.height = shown.bitmap.height();
    front.ShowPicture();

    // The four Test buttons in turn; nothing can change a P text meanwhile,
    // so the four searches are made at once, or taken from the look-ahead
    // while the P texts are still those it searched with.
    const CornerTextArray pTexts = PTexts(fields);
    const std::array<SearchOutcome, 4> outcomes =
        fromAhead && pTexts == next.pTexts ? next.outcomes : SearchCorners(shown, pTexts);
    for (const Corner corner : kCorners)
      WriteOutcome(fields, corner, outcomes[static_cast<std::size_t>(corner)]);
    const CropRect rect = Resultat(shown, fields);

    currentFilePath = NumberedName(names.workDirectory, names.writePattern, number, "");
    const std::string bmpPath = currentFilePath + ".bmp";
    const std::string jpgPath = currentFilePath + ".jpg";
    const std::int32_t width = shown.width, height = shown.height;
    if (settings.dryRun) {
      TryCropFiles(shown);
      lookAhead.Prepare(number + 1, PTexts(fields), std::move(next.area.bitmap));
    } else if (width <= 0 || height <= 0 || width > shown.bitmap.width() ||
               height > shown.bitmap.height()) {
      // Empty, negative or larger than the bitmap: the writer's own way.
      WriteCropFiles(shown, currentFilePath);
      lookAhead.Prepare(number + 1, PTexts(fields), std::move(next.area.bitmap));
    } else {
      lookAhead.WriteBmpThenPrepare(shown.bitmap, width, height, bmpPath, number + 1,
                                    PTexts(fields), std::move(next.area.bitmap));
      std::exception_ptr jpegFailure;
      try {
        jpeg.Encode(shown.bitmap, width, height);
      } catch (...) {
        jpegFailure = std::current_exception();
      }
      lookAhead.TakeBmpWritten();  // the BMP file's failure first
      AfterBmpWritten(bmpPath, jpgPath, [&] {
        if (jpegFailure) std::rethrow_exception(jpegFailure);
        jpeg.Write(jpgPath);
      });
    }
    ++processed;
    front.StepDone({number, *onDisk, rect, bmpPath, jpgPath});
  }
  return processed;
}

}  // namespace pivex::engine
