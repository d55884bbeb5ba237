#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/MemoryLimit.h"
#include "engine/crop/Crop.h"
#include "engine/crop/CropFiles.h"
#include "engine/files/FileStamp.h"
#include "engine/picture/Picture.h"
#include "engine/picture/PictureGate.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/search/CornerSearch.h"
#include "engine/series/RunBudget.h"
#include "engine/series/SeriesFolder.h"
#include "engine/series/SeriesNaming.h"

// The look-ahead of a series run: workers that each take the next number of
// the series, load its picture, search it and write its two crop files into
// files that take their names in its turn (or, where that fails, while the
// run's budget has room, make the bytes of its JPEG file, and of the crop PNG
// file of a picture read from a PNG file), all before the run comes to it;
// the calling thread takes the pictures in turn.
namespace pivex::engine {
inline namespace series {

// A picture as the look-ahead hands it over: the picture of its number when
// a worker prepared it, or the failure its load met.
struct Prepared {
  ShownPicture area;      // the picture loaded, its area its whole size
  bool loaded = false;    // loaded from the file of `stamp`
  bool searched = false;  // its four searches made, with pTexts
  int number = 0;
  std::string onDisk;
  FileStamp stamp;             // taken before the load
  std::exception_ptr failure;  // what its load met, for its turn
  CornerTextArray pTexts;      // the texts the searches were made with
  std::array<SearchOutcome, 4> outcomes;
  CropRect rect;           // the crop the texts give once the outcomes are written
  bool jpegAhead = false;  // the JPEG file of the crop of `rect` is in jpegBytes
  std::vector<std::uint8_t> jpegBytes;
  bool pngAhead = false;  // the PNG file of the crop of `rect` is in pngBytes
  std::vector<std::uint8_t> pngBytes;
  // The two crop files of `rect` themselves, written, waiting for their
  // names; then neither file's bytes are held in memory.
  CropFilesAhead files;
  bool filesBegun = false;    // a worker began to write them
  bool filesRefused = false;  // they could not be written (a full disk, ...)
  std::size_t counted = 0;    // what the run's budget counts for this memory
  // What its load asked for beyond the memory its picture holds (a PNG
  // file's crop encoder's work), counted while a thread is on it.
  std::size_t workBytes = 0;

  // Whether this is the picture of `number`, found at `path`, unchanged.
  bool Holds(int wanted, const std::string& path) const;
  // Whether the load of the picture of `number`, found at `path`, unchanged,
  // failed.
  bool FailedAt(int wanted, const std::string& path) const;
};

// What a test sees of the look-ahead, and where it decides when a picture is
// ready. Without hooks the look-ahead runs as it would with these defaults.
class LookAheadHooks {
 public:
  virtual ~LookAheadHooks() = default;
  // The room a run leaves its pictures besides 1.5 times the largest and
  // that again for each picture in flight.
  virtual std::size_t RunOverheadBytes() const { return kPicturesOverheadBytes; }
  // The memory the pictures of a run may use (PicturesMemory).
  virtual std::size_t PicturesBytes() const { return PicturesMemory(); }
  // The calling thread is about to take the picture of `number`; no lock is
  // held.
  virtual void BeforeTake(int number) { (void)number; }
  // The calling thread waits for a worker to prepare the picture of
  // `number`, once for that picture; no lock is held.
  virtual void WaitingFor(int number) { (void)number; }
  // A worker begins to prepare the picture of `number`; no lock is held.
  virtual void Preparing(int number) { (void)number; }
  // A worker waits for memory to come back before it loads the picture of
  // `number`, once for that picture; no lock is held.
  virtual void HeldBack(int number) { (void)number; }
  // A worker has loaded and searched the picture of `number` and is about to
  // make its crop files ahead; no lock is held.
  virtual void Searched(int number) { (void)number; }
  // A worker has prepared (or failed to prepare) the picture of `number`,
  // which is marked ready once this returns; no lock is held.
  virtual void Done(int number, const Prepared& prepared) {
    (void)number;
    (void)prepared;
  }
  // The picture of `number` is marked ready; no lock is held.
  virtual void Ready(int number) { (void)number; }
  // The budget after each change, under the look-ahead's lock: nothing of
  // the look-ahead may be called from here.
  virtual void Counted(const RunBudget& budget) { (void)budget; }
};

// Where a picture of the series is, from the moment a worker takes its
// number until the calling thread takes it.
enum class PictureState {
  kClaimed,   // a worker finds its file and reads its header
  kAdmitted,  // its memory counted: loaded, searched, its crop files made
  kReady,     // prepared, or left for its turn (not needed any more)
  kFailed,    // its load failed: the failure waits for its turn
  kGone,      // no file found: nothing held, not counted in flight
  kLeft,      // the calling thread found no memory for it at once: the next
              // thread to claim a picture claims it again
};

// The preparing of the pictures of a series, in the order of `numbers`, by
// `workers` threads (none: nothing is prepared, the calling thread loads
// each picture in its turn). Each worker takes the next number while fewer
// pictures than the threads (four at least) are in flight (taken by a
// thread, not yet by the calling thread in its turn), and prepares its
// picture: a worker whose picture waits for its turn finds another to
// begin. The calling thread, rather than wait for the picture of its turn,
// claims one the same way, and prepares it, but waits for no memory: a
// picture that does not fit at once is left to the next thread that claims
// one, its own turn's admitted as it would be in its turn. It claims the
// picture of its turn whenever no thread has; another only beside one worker
// that has no more in flight than itself: beside two workers or more, the
// pictures they make ready while it prepared one would wait for it, and so
// would they.
//
// A picture's memory is counted whole (its pixels and whatever its load
// holds beside them, from its file's header) before it is loaded, and in
// the order of the series: a picture is admitted only once every one before
// it is, or has failed, and only when it fits what the budget leaves; the
// picture the calling thread has come to is admitted whatever is left, as
// on one thread, so that the run never waits for memory that only it gives
// back. Its JPEG file is made ahead only within what is left then, and, for
// a picture read from a PNG file, its crop PNG file only within what is left
// once the JPEG file is made. The budget counts the picture shown, the one
// taken and those in flight, each as the memory it holds.
class LookAhead {
 public:
  // `shown` is the picture shown before the run, whose memory the run uses
  // as it goes; `texts` are the corner texts the first pictures are prepared
  // with. They come with the look-ahead rather than after it, since a
  // worker may begin the first picture as soon as it starts.
  LookAhead(const SeriesNames& names, const SeriesFolder& folder, std::vector<int> numbers,
            int workers, const Picture& shown, CornerTexts texts, LookAheadHooks* hooks = nullptr);
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;
  // No picture is begun any more; a crop file being encoded ahead is
  // dropped, a picture being loaded or searched is finished first.
  ~LookAhead();

  // The workers started (fewer than asked where the system gives no more).
  int Workers() const { return static_cast<int>(started_); }

  // The corner texts the pictures not yet begun are prepared with.
  void Plan(CornerTexts texts);

  // The picture of `number`, the next one the run shows: as prepared, or,
  // without workers, only memory to load it into. Pictures before it still
  // held (files gone since the folder was read) are dropped. GiveBack
  // follows before the next Take.
  Prepared Take(int number);

  // What the calling thread asks before it loads into `taken` itself
  // (without workers, or when its file changed since it was prepared): the
  // picture is counted, whatever is left.
  PictureGate InTurn(const Prepared& taken);

  // No more crop files are written ahead in this run, and those of the
  // pictures after the one in turn, and those waiting to be let go, are let
  // go now, once no worker writes any: for the picture in turn, whose own
  // could not be written ahead (a disk full of them), to have the room it
  // would have on one thread.
  void StopFilesAhead();

  // Lets go crop files written ahead, named since or not, on a worker:
  // closing them, and so freeing their blocks or those of the files they
  // replaced, is no work of the calling thread's.
  void LetGo(CropFilesAhead files);

  // The memory of the picture shown before, once `shown`, the picture taken,
  // is shown with `shownAheadBytes` bytes of its crop files made ahead.
  void GiveBack(Prepared memory, const Picture& shown, std::size_t shownAheadBytes);

 private:
  struct Entry {
    PictureState state = PictureState::kClaimed;
    Prepared prepared;
  };

  // A picture claimed: its place in numbers_, the texts it is prepared
  // with, and its entry's memory.
  struct Claim {
    std::size_t place;
    CornerTexts texts;
    Prepared* prepared;
  };

  void Work();
  // The place of the picture a thread may claim: the first one left, else
  // the next number while fewer pictures are in flight than the threads (the
  // workers and the calling thread), and four at least, so that a worker
  // finds a picture to begin while those made wait for their turn; under
  // the lock.
  std::optional<std::size_t> NextClaim() const;
  // Claims the picture at `place`, as NextClaim gives it (none: no memory
  // for it); under the lock.
  std::optional<Claim> ClaimNext(std::size_t place);
  // Prepares the picture at `place` in numbers_, claimed with `texts`, into
  // `prepared`, its entry's, then marks it ready or failed; without the
  // lock, the entry being the claiming thread's until then. `mayWait`: the
  // thread may wait for memory (a worker; not the calling thread, which
  // leaves a picture that does not fit at once).
  void Prepare(std::size_t place, const CornerTexts& texts, Prepared& prepared, bool mayWait);
  // Loads and searches the picture of `prepared`, and makes its crop files
  // ahead; without the lock. `left`: set, the picture is left rather than
  // waited for; cleared once admitted.
  void Load(std::size_t place, const CornerTexts& texts, Prepared& prepared, bool& left);
  // Whether the picture at `place`, of `pictureBytes`, is loaded, and the
  // most bytes its JPEG file may take (0: none made, or, where the files
  // are written ahead, none asked yet); takes the lock. With
  // `left` set it waits for no memory; cleared once admitted.
  bool Admit(std::size_t place, std::size_t pictureBytes, std::size_t& jpegBytes, bool& left);
  // Whether every picture before `place` still held is admitted or decided;
  // under the lock.
  bool AdmittedBefore(std::size_t place) const;
  // The pictures in flight: claimed by a worker, their files found, not
  // taken yet; under the lock.
  std::size_t InFlight() const;
  // The most bytes a crop file made ahead in memory of a picture of
  // `pictureBytes`, loaded and searched, may take (0: none made), once the
  // budget counts for `prepared` only what it holds: the crop PNG file's
  // once the JPEG file is made, the JPEG file's where the files could not be
  // written ahead; takes the lock.
  std::size_t RoomAhead(Prepared& prepared, std::size_t pictureBytes);
  // Drops the pictures before `place` that no thread is on (their memory
  // let go without the lock); whether any was, `busy` telling whether a
  // thread is still on one of them; under `lock`.
  bool DroppedBefore(std::unique_lock<std::mutex>& lock, std::size_t place, bool& busy);
  // Whether the calling thread, waiting in Take for the picture at `place`,
  // prepared one (NextClaim) meanwhile; under `lock`, let go while it
  // prepares.
  bool PreparedWhileWaiting(std::unique_lock<std::mutex>& lock, std::size_t place);
  // Whether a worker may write the crop files of `prepared` ahead, which it
  // then does until the picture is marked; takes the lock.
  bool BeginFilesAhead(Prepared& prepared);
  // Makes the budget count for `prepared` what it holds: its memory and the
  // bytes of its crop files made ahead; under the lock.
  void Settle(Prepared& prepared);
  void Counted();

  const SeriesNames& names_;
  const SeriesFolder& folder_;
  const std::vector<int> numbers_;
  LookAheadHooks* const hooks_;
  const std::size_t mostInFlight_;

  std::mutex mutex_;
  // Workers waiting to claim a picture wait on claimable_, everyone else on
  // changed_.
  std::condition_variable claimable_;
  std::condition_variable changed_;
  // Set under the lock; read without it by the encoders of the crop files.
  std::atomic<bool> stopping_{false};
  CornerTexts texts_;
  RunBudget budget_;
  std::size_t started_ = 0;      // workers, set once they are
  std::size_t working_ = 0;      // workers still claiming pictures
  std::size_t nextToClaim_ = 0;  // in numbers_
  std::size_t turn_ = 0;         // in numbers_: the picture the calling thread is on
  std::size_t shownCounted_ = 0;
  std::size_t handedCounted_ = 0;
  Prepared kept_;                          // without workers: the memory to load into
  std::map<std::size_t, Entry> inFlight_;  // by place in numbers_
  std::vector<CropFilesAhead> spent_;      // for a worker to let go
  // Set under the lock; read without it by the writers of crop files ahead.
  std::atomic<bool> filesAheadOff_{false};
  // Workers between beginning to write a picture's crop files ahead and
  // marking it ready, and workers letting files go.
  std::size_t writingAhead_ = 0;
  std::size_t lettingGo_ = 0;
  std::vector<std::jthread> workers_;  // last: started once the rest is ready
};

}  // namespace series
}  // namespace pivex::engine
