#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/CornerFields.h"
#include "engine/CornerSearch.h"
#include "engine/Crop.h"
#include "engine/SeriesFolder.h"
#include "engine/SeriesNaming.h"
#include "engine/ShownPicture.h"

// The look-ahead of a series run: the pictures after the one shown, each
// loaded, searched and, while they are small, with the JPEG file of its crop
// encoded, by a helper thread, or by the calling thread while it would
// otherwise wait for the helper; checked and taken by the calling thread in
// turn.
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

// A picture as the look-ahead hands it over: its memory always, and the
// picture of its number in it when it was prepared.
struct Prepared {
  ShownPicture area;    // the picture loaded, its area its whole size
  bool loaded = false;  // and searched
  int number = 0;
  std::string onDisk;
  FileStamp stamp;         // taken before the load
  CornerTextArray pTexts;  // the texts the searches were made with
  std::array<SearchOutcome, 4> outcomes;
  CropRect rect;           // the crop the texts give once the outcomes are written
  bool jpegAhead = false;  // the JPEG file of the crop of `rect` is in jpegBytes
  std::vector<std::uint8_t> jpegBytes;

  // Whether this is the picture of `number`, found at `path`, unchanged.
  bool Holds(int wanted, const std::string& path) const;
};

// How many pictures may be prepared at once while the one shown takes
// `shownBytes`: at least one, and more while the shown picture and those
// prepared, each of these with its JPEG bytes (at most half its own,
// JpegAheadBytes), stay within what a run may take, 2.5 times the largest
// picture and kRunOverheadBytes (SizeAllowed); at most four, which keep both
// threads busy.
int PicturesAhead(std::size_t shownBytes);

// The most bytes the JPEG file of a picture of `pictureBytes` may take when
// it is made ahead.
std::size_t JpegAheadBytes(std::size_t pictureBytes);

// Which pictures are prepared ahead, and how.
struct LookAheadPlan {
  CornerTexts texts;  // the corner texts they are prepared with
  // The pictures that may be prepared at once besides the one shown
  // (PicturesAhead). With 2 or more the JPEG files of their crops are
  // encoded too.
  int pictures = 0;
};

// The preparing of the pictures of a series after the one shown, in the
// order of `numbers`. Without a helper thread nothing is prepared. With one,
// the helper prepares the next picture whenever the plan leaves room; the
// calling thread, when it comes to a picture the helper is still preparing,
// prepares the next one itself meanwhile where the plan leaves room, so that
// neither thread waits while there is a picture to prepare.
class LookAhead {
 public:
  LookAhead(const SeriesNames& names, const SeriesFolder& folder, std::vector<int> numbers,
            bool helperThread);
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;
  // The work under way is dropped rather than finished.
  ~LookAhead();

  bool OnHelper() const { return helper_.joinable(); }

  // What the pictures not yet begun are prepared with.
  void Plan(LookAheadPlan plan);

  // The picture of numbers[index], the first not yet taken: as prepared, or,
  // when no thread has begun it, only memory to load it into. GiveBack
  // follows before the next Take.
  Prepared Take(std::size_t index);

  // Memory for later pictures: that of the picture shown before.
  void GiveBack(Prepared memory);

 private:
  struct Entry {
    bool ready = false;
    Prepared prepared;
  };
  struct Claim {
    Entry* entry;
    int number;
    LookAheadPlan plan;
  };

  // The next picture to begin, when the plan leaves room; under the lock.
  std::optional<Claim> ClaimNext();
  // Prepares a claimed picture, then marks it ready; without the lock.
  void PrepareClaimed(const Claim& claim);
  void HelperLoop();

  const SeriesNames& names_;
  const SeriesFolder& folder_;
  const std::vector<int> numbers_;
  std::atomic<bool> stop_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  LookAheadPlan plan_;
  std::size_t nextToClaim_ = 0;           // in numbers_
  bool handedOut_ = false;                // a picture taken, its memory not given back yet
  std::map<std::size_t, Entry> claimed_;  // begun and not taken, by place in numbers_
  std::vector<Prepared> spare_;           // memory of pictures no longer shown
  std::thread helper_;                    // last: started once the rest is ready
};

}  // namespace pivex::engine
