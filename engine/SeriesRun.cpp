#include "engine/SeriesRun.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "engine/BmpReader.h"
#include "engine/CornerFields.h"
#include "engine/CornerSearch.h"
#include "engine/Crop.h"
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
//   picture, makes its searches and crop, and writes its two crop files;
// - the preparing of the next picture (its load, its four searches and, every
//   other picture, the JPEG file of its crop, in memory) is the job of the
//   look-ahead. With a helper thread it runs there while the calling thread
//   shows picture n and writes its files; without one nothing is prepared.
//
// The JPEG encoding is the longest step: the helper encodes the next
// picture's JPEG file when the calling thread has the current one's to
// encode, so that each thread encodes every other picture's and both work
// all along.
//
// What the helper prepares is invisible: the calling thread takes the picture
// prepared only when it is the same file, unchanged since it was read, else
// loads it itself, so that a load failure is met at its number, after the
// files of n; the searches only while the P texts are those searched with;
// the JPEG bytes only for the very rectangle the crop takes. Everything
// prepared is dropped when n fails. The BMP file of n is complete before its
// JPEG file is written, and a failed BMP file keeps the JPEG file from being
// written.
//
// Memory: the run holds two pictures, the shown one and a spare one into
// which the next is loaded, by either thread; looking ahead takes no third.
// Files are written from the picture's rows, the JPEG bytes held only while
// they stay small (JpegCropFile, EncodeJpegCropAhead).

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

// The corner texts as they stand, kept apart from the fields.
CornerTexts CopyOfTexts(const CornerFields& fields) {
  CornerTexts texts;
  for (const Corner corner : kCorners) {
    texts.SetX(corner, fields.X(corner));
    texts.SetY(corner, fields.Y(corner));
    texts.SetP(corner, fields.P(corner));
  }
  return texts;
}

// The spare picture as the look-ahead hands it back: its memory always (and
// that of the JPEG bytes), and the next picture of the series in it when one
// was prepared.
struct Prepared {
  ShownPicture area;    // the picture loaded, its area its whole size
  bool loaded = false;  // and searched
  int number = 0;
  std::string onDisk;
  FileStamp stamp;         // taken before the load
  CornerTextArray pTexts;  // the texts the searches were made with
  std::array<SearchOutcome, 4> outcomes;
  bool jpegAhead = false;  // the JPEG file of the crop of `rect` is in jpegBytes
  CropRect rect;
  std::vector<std::uint8_t> jpegBytes;

  // Whether this is the picture of `number`, found at `path`, unchanged.
  bool Holds(int wanted, const std::string& path) const {
    return loaded && number == wanted && onDisk == path && Stamp(path) == stamp;
  }
};

// What the next picture is prepared with: the corner texts as they stand
// once the picture before is done, and whether the JPEG file of its crop is
// made too.
struct PrepareOrder {
  int first = 0;  // the first number looked at
  CornerTexts texts;
  bool encodeJpeg = false;
};

// The first picture from `order.first` on, loaded into `prepared.area`,
// searched and, when asked, with the JPEG file of the crop the texts then
// give. Never throws: when anything fails nothing is prepared, and the
// calling thread meets the failure itself when it loads that picture.
void PrepareFrom(const SeriesNames& names, const SeriesFolder& folder, const PrepareOrder& order,
                 const std::atomic<bool>& stop, Prepared& prepared) {
  prepared.loaded = false;
  prepared.jpegAhead = false;
  try {
    for (int number = order.first; number <= kLastSeriesNumber; ++number) {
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
      prepared.pTexts = PTexts(order.texts);
      prepared.outcomes = SearchCorners(area, prepared.pTexts);
      prepared.loaded = true;
      if (order.encodeJpeg && !stop.load(std::memory_order_relaxed)) {
        CornerTexts after = order.texts;
        for (const Corner corner : kCorners)
          WriteOutcome(after, corner, prepared.outcomes[static_cast<std::size_t>(corner)]);
        prepared.rect = CropRectFromFields(after);
        prepared.jpegAhead =
            EncodeJpegCropAhead(area.bitmap, prepared.rect, prepared.jpegBytes, stop);
      }
      return;
    }
  } catch (...) {
    prepared.loaded = false;
    prepared.jpegAhead = false;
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

// The preparing of the next picture, on a helper thread when there is one,
// its result handed back through a slot. Without a helper thread nothing is
// prepared.
class LookAhead {
 public:
  LookAhead(const SeriesNames& names, const SeriesFolder& folder, bool helperThread)
      : names_(names), folder_(folder) {
    if (helperThread) worker_.emplace();
  }
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;
  // A JPEG file under way is dropped rather than finished.
  ~LookAhead() { stop_.store(true, std::memory_order_relaxed); }

  // Prepares the next picture as `order` says, into the memory of `spare`.
  void Prepare(PrepareOrder order, Prepared spare) {
    spare.loaded = false;
    spare.jpegAhead = false;
    if (!OnHelper()) {
      prepared_.Fill(std::move(spare));
      return;
    }
    worker_->Post([this, order = std::move(order), memory = std::move(spare)]() mutable {
      PrepareFrom(names_, folder_, order, stop_, memory);
      prepared_.Fill(std::move(memory));
    });
  }

  // The spare picture back, with the next picture in it when prepared.
  Prepared TakePrepared() { return prepared_.Take(); }

 private:
  bool OnHelper() const { return worker_ && worker_->running(); }

  const SeriesNames& names_;
  const SeriesFolder& folder_;
  std::atomic<bool> stop_{false};
  Slot<Prepared> prepared_;
  std::optional<Worker> worker_;  // last: its jobs use the rest, it ends first
};

}  // namespace

int RunSeries(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
              SeriesFront& front, std::string& currentFilePath, const SeriesSettings& settings) {
  // The folder is read once; every name is still built and tested anew.
  const SeriesFolder folder(names.workDirectory, names.samplePath);
  front.SeriesCounted(CountPictures(names, folder));
  // A dry run keeps to one thread.
  LookAhead lookAhead(names, folder, !settings.dryRun && WantsHelper(settings));

  // A picture is loaded into the spare one, then swapped with the shown one,
  // so that the memory of one picture serves the next and a failed load
  // leaves the shown picture as it was. The JPEG bytes made ahead go the same
  // way.
  lookAhead.Prepare({kFirstSeriesNumber, CopyOfTexts(fields), false}, Prepared());
  std::vector<std::uint8_t> jpegBytes;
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

    // The searches as they stand, and the texts they leave: the next picture
    // is prepared from them while this one is shown, into the memory of the
    // one before, its JPEG file too when this one's is to be encoded here.
    // Should the front change a text meanwhile, what is prepared is checked
    // and dropped.
    const CornerTextArray pTextsBefore = PTexts(fields);
    const bool searchedAhead = fromAhead && pTextsBefore == next.pTexts;
    const std::array<SearchOutcome, 4> outcomesBefore =
        searchedAhead ? next.outcomes : SearchCorners(shown, pTextsBefore);
    CornerTexts textsAfter = CopyOfTexts(fields);
    for (const Corner corner : kCorners)
      WriteOutcome(textsAfter, corner, outcomesBefore[static_cast<std::size_t>(corner)]);
    const bool jpegReady = fromAhead && next.jpegAhead;
    const CropRect jpegRect = next.rect;
    std::swap(jpegBytes, next.jpegBytes);
    const bool encodeHere = !(jpegReady && jpegRect == CropRectFromFields(textsAfter));
    lookAhead.Prepare({number + 1, std::move(textsAfter), encodeHere}, std::move(next));

    front.ShowPicture();

    // The four Test buttons in turn; nothing can change a P text meanwhile,
    // so the four searches are made at once: those made before the picture
    // was shown, while the P texts are still those.
    const CornerTextArray pTexts = PTexts(fields);
    const std::array<SearchOutcome, 4> outcomes =
        pTexts == pTextsBefore ? outcomesBefore : SearchCorners(shown, pTexts);
    for (const Corner corner : kCorners)
      WriteOutcome(fields, corner, outcomes[static_cast<std::size_t>(corner)]);
    const CropRect rect = Resultat(shown, fields);
    const bool jpegAhead = jpegReady && jpegRect == rect;

    currentFilePath = NumberedName(names.workDirectory, names.writePattern, number, "");
    const std::string bmpPath = currentFilePath + ".bmp";
    const std::string jpgPath = currentFilePath + ".jpg";
    if (settings.dryRun) {
      TryCropFiles(shown);
    } else if (jpegAhead) {
      WriteCropFilesEncodedAhead(shown, currentFilePath, jpegBytes);
    } else {
      WriteCropFiles(shown, currentFilePath);
    }
    ++processed;
    front.StepDone({number, *onDisk, rect, bmpPath, jpgPath});
  }
  return processed;
}

}  // namespace pivex::engine
