#pragma once

#include <sys/types.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine/CornerFields.h"
#include "engine/CornerSearch.h"
#include "engine/Crop.h"
#include "engine/HelperThread.h"
#include "engine/SeriesFolder.h"
#include "engine/SeriesNaming.h"
#include "engine/ShownPicture.h"

// The look-ahead of a series run: the next pictures loaded, searched and
// some of their JPEG files encoded on a helper thread, to be checked and
// taken by the calling thread.
namespace pivex::engine {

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

// The stamp of the regular file at `path`; none when there is no such file.
std::optional<FileStamp> Stamp(const std::string& path);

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
  bool Holds(int wanted, const std::string& path) const;
};

// What the next picture is prepared with: the corner texts as they stand
// once the picture before is done, and whether the JPEG file of its crop is
// made too.
struct PrepareOrder {
  int first = 0;  // the first number looked at
  CornerTexts texts;
  bool encodeJpeg = false;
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
  void Prepare(PrepareOrder order, Prepared spare);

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

}  // namespace pivex::engine
