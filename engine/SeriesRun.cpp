#include "engine/SeriesRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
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
// - the preparing of the next pictures (each one's load, its four searches
//   and, for some, the JPEG file of its crop, in memory) is the job of the
//   look-ahead. With a helper thread it runs there while the calling thread
//   shows picture n and writes its files; without one nothing is prepared.
//
// The JPEG encoding is the longest step: the helper encodes the JPEG files of
// a share of the pictures, the calling thread those of the others, the share
// measured so that both threads have the same work (JpegShare). While the
// pictures are small the helper may prepare two pictures ahead, so that its
// work and the calling thread's even out over the series.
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
// Memory: the run holds the shown picture and the spare ones into which the
// next are loaded, by either thread: one spare, and a second while the shown
// picture takes at most 40 MB, so that the run stays within 2.5 times its
// largest picture and 40 MB. Files are written from the picture's rows, the
// JPEG bytes held only while they stay small (JpegCropFile,
// EncodeJpegCropAhead).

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
std::vector<int> ExistingNumbers(const SeriesNames& names, const SeriesFolder& folder) {
  std::vector<int> numbers;
  for (int number = kFirstSeriesNumber; number <= kLastSeriesNumber; ++number) {
    if (folder.Find(NumberedName(names.workDirectory, names.readPattern, number, ".bmp"))) {
      numbers.push_back(number);
    }
  }
  return numbers;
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
  double seconds = 0;  // the helper's time on it, when it ran there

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

// The jobs' results, handed from the thread that ran them to the calling
// thread in the order the jobs were posted: values, or the failure a job
// ended with.
template <class T>
class Results {
 public:
  void Add(std::variant<T, std::exception_ptr> result) {
    {
      const std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    added_.notify_all();
  }

  // Waits for the oldest result and takes it; a failure is thrown again.
  T Take() {
    std::unique_lock lock(mutex_);
    added_.wait(lock, [this] { return !results_.empty(); });
    std::variant<T, std::exception_ptr> result = std::move(results_.front());
    results_.pop_front();
    lock.unlock();
    if (auto* failure = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*failure);
    return std::move(std::get<T>(result));
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::deque<std::variant<T, std::exception_ptr>> results_;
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

  // A job must not throw: it hands its outcome on through its results.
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

// The preparing of the next pictures, on a helper thread when there is one,
// their results handed back in order. Without a helper thread nothing is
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

  // Prepares a picture as `order` says, into the memory of `spare`, after
  // those posted before.
  void Prepare(PrepareOrder order, Prepared spare) {
    spare.loaded = false;
    spare.jpegAhead = false;
    spare.seconds = 0;
    ++posted_;
    if (!OnHelper()) {
      prepared_.Add(std::move(spare));
      return;
    }
    worker_->Post([this, order = std::move(order), memory = std::move(spare)]() mutable {
      const auto start = std::chrono::steady_clock::now();
      PrepareFrom(names_, folder_, order, stop_, memory);
      memory.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      prepared_.Add(std::move(memory));
    });
  }

  // The oldest spare picture back, with its picture in it when prepared.
  Prepared TakePrepared() {
    --posted_;
    return prepared_.Take();
  }

  // The pictures posted and not taken back.
  int InFlight() const { return posted_; }
  bool OnHelper() const { return worker_ && worker_->running(); }

 private:
  const SeriesNames& names_;
  const SeriesFolder& folder_;
  std::atomic<bool> stop_{false};
  int posted_ = 0;
  Results<Prepared> prepared_;
  std::optional<Worker> worker_;  // last: its jobs use the rest, it ends first
};

// Which pictures the helper encodes the JPEG file of, ahead. The calling
// thread's work on a picture is longer when it encodes the JPEG file itself,
// the helper's when it does; the share of the pictures the helper encodes is
// the one that gives both threads the same work, from the times measured so
// far (one in two until each kind was measured), those pictures spread
// evenly over the series. Which thread encodes changes no byte.
class JpegShare {
 public:
  // The calling thread's time on a picture, its JPEG file made ahead or not.
  void CallerTime(double seconds, bool madeAhead) {
    (madeAhead ? callerAhead_ : callerEncoding_).Add(seconds);
  }
  // The helper's time on a picture it prepared, encoding its JPEG file or not.
  void HelperTime(double seconds, bool encoded) {
    (encoded ? helperEncoding_ : helperPlain_).Add(seconds);
  }
  // Whether the helper encodes the JPEG file of the next picture it prepares.
  bool NextAhead() {
    const bool ahead = static_cast<double>(ahead_) < Share() * static_cast<double>(orders_ + 1);
    ++orders_;
    if (ahead) ++ahead_;
    return ahead;
  }

 private:
  struct Mean {
    double sum = 0;
    int count = 0;
    void Add(double seconds) {
      sum += seconds;
      ++count;
    }
    double value() const { return sum / count; }
  };

  // With a share f of the pictures encoded ahead, the calling thread spends
  // callerAhead + (1 - f) x its encoding time a picture, and the helper
  // helperPlain + f x its own: the f that makes them equal.
  double Share() const {
    if (callerAhead_.count == 0 || callerEncoding_.count == 0 || helperPlain_.count == 0 ||
        helperEncoding_.count == 0)
      return 0.5;
    const double callerEncodes = callerEncoding_.value() - callerAhead_.value();
    const double helperEncodes = helperEncoding_.value() - helperPlain_.value();
    if (callerEncodes + helperEncodes <= 0) return 0.5;
    const double share =
        (callerEncoding_.value() - helperPlain_.value()) / (callerEncodes + helperEncodes);
    return std::clamp(share, 0.0, 1.0);
  }

  Mean callerAhead_, callerEncoding_, helperPlain_, helperEncoding_;
  int orders_ = 0;
  int ahead_ = 0;
};

// A third picture is prepared while the one shown takes at most this much
// memory: the three then take at most 2.5 times the largest and 40 MB, what a
// run may take (SizeAllowed).
constexpr std::size_t kThirdPictureBytes = std::size_t{40} << 20;

}  // namespace

int RunSeries(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
              SeriesFront& front, std::string& currentFilePath, const SeriesSettings& settings) {
  // The folder is read once; every name is still built and tested anew.
  const SeriesFolder folder(names.workDirectory, names.samplePath);
  const std::vector<int> numbers = ExistingNumbers(names, folder);
  front.SeriesCounted(static_cast<int>(numbers.size()));
  // A dry run keeps to one thread.
  LookAhead lookAhead(names, folder, !settings.dryRun && WantsHelper(settings));
  JpegShare share;

  // Pictures are prepared in the order of the numbers the folder showed: each
  // order looks from the next of them on. A picture is loaded into a spare
  // one, then swapped with the shown one, so that the memory of one picture
  // serves another and a failed load leaves the shown picture as it was. The
  // JPEG bytes made ahead go the same way.
  int nextToPrepare = kFirstSeriesNumber;
  const auto prepareNext = [&](CornerTexts texts, bool encodeJpeg, Prepared memory) {
    const auto found = std::lower_bound(numbers.begin(), numbers.end(), nextToPrepare);
    const int first = found == numbers.end() ? kLastSeriesNumber + 1 : *found;
    nextToPrepare = first + 1;
    lookAhead.Prepare({first, std::move(texts), encodeJpeg}, std::move(memory));
  };
  prepareNext(CopyOfTexts(fields), false, Prepared());

  std::vector<std::uint8_t> jpegBytes;
  std::optional<std::chrono::steady_clock::time_point> callerSince;  // the last picture taken
  bool lastMadeAhead = false;
  int processed = 0;
  for (int number = kFirstSeriesNumber; number <= kLastSeriesNumber; ++number) {
    CheckInterruption();
    if (front.StopRequested()) break;
    currentFilePath = NumberedName(names.workDirectory, names.readPattern, number, ".bmp");
    const std::optional<std::string> onDisk = folder.Find(currentFilePath);
    if (!onDisk) continue;

    front.PictureFound(number, *onDisk);
    front.ShowName(FileNamePart(currentFilePath));
    const auto taking = std::chrono::steady_clock::now();
    if (callerSince)
      share.CallerTime(std::chrono::duration<double>(taking - *callerSince).count(), lastMadeAhead);
    Prepared next = lookAhead.TakePrepared();
    callerSince = std::chrono::steady_clock::now();
    if (next.loaded && next.seconds > 0) share.HelperTime(next.seconds, next.jpegAhead);
    const bool fromAhead = next.Holds(number, *onDisk);
    if (!fromAhead) LoadBmp(*onDisk, next.area.bitmap);
    std::swap(shown.bitmap, next.area.bitmap);
    shown.width = shown.bitmap.width();
    shown.height = shown.bitmap.height();

    // The searches as they stand, and the texts they leave: the next pictures
    // are prepared from them while this one is shown, into the memory of the
    // one before and, while the pictures are small, of a third. Should the
    // front change a text meanwhile, what is prepared is checked and dropped.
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
    if (!lookAhead.OnHelper()) {
      prepareNext(textsAfter, false, std::move(next));
    } else {
      const bool small = shown.bitmap.byteSize() <= kThirdPictureBytes;
      if (lookAhead.InFlight() == 0 || small)
        prepareNext(textsAfter, share.NextAhead(), std::move(next));
      if (lookAhead.InFlight() < 2 && small) prepareNext(textsAfter, share.NextAhead(), Prepared());
    }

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
    lastMadeAhead = jpegAhead;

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
