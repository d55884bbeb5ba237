#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/crop/Crop.h"
#include "engine/files/FileStamp.h"
#include "engine/picture/Picture.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/search/CornerSearch.h"
#include "engine/series/RunBudget.h"
#include "engine/series/SeriesFolder.h"
#include "engine/series/SeriesNaming.h"

// The look-ahead of a series run: the pictures after the one shown, each
// loaded, searched and, while the run's budget has room, with the JPEG file
// of its crop encoded (and, for a picture read from a PNG file, its crop
// PNG file too), by a helper thread, or by the calling thread while it
// would otherwise wait for the helper; checked and taken by the calling
// thread in turn.
namespace pivex::engine {

// A picture as the look-ahead hands it over: its memory always, and the
// picture of its number in it when it was prepared.
struct Prepared {
  ShownPicture area;    // the picture loaded, its area its whole size
  bool loaded = false;  // loaded, and its four searches made
  int number = 0;
  std::string onDisk;
  FileStamp stamp;         // taken before the load
  CornerTextArray pTexts;  // the texts the searches were made with
  std::array<SearchOutcome, 4> outcomes;
  CropRect rect;           // the crop the texts give once the outcomes are written
  bool jpegAhead = false;  // the JPEG file of the crop of `rect` is in jpegBytes
  std::vector<std::uint8_t> jpegBytes;
  bool pngAhead = false;  // the PNG file of the crop of `rect` is in pngBytes
  std::vector<std::uint8_t> pngBytes;
  std::size_t counted = 0;  // what the run's budget counts for this memory

  // Whether this is the picture of `number`, found at `path`, unchanged.
  bool Holds(int wanted, const std::string& path) const;
};

// What a test sees of the look-ahead, and where it decides when a picture is
// ready. Without hooks the look-ahead runs as it would with these defaults.
class LookAheadHooks {
 public:
  virtual ~LookAheadHooks() = default;
  // The room a run leaves its pictures besides 2.5 times the largest.
  virtual std::size_t RunOverheadBytes() const { return kPicturesOverheadBytes; }
  // The calling thread is about to take the picture of `number`; no lock is
  // held.
  virtual void BeforeTake(int number) { (void)number; }
  // The calling thread waits for the helper to prepare the picture of
  // `number`, once for that picture; no lock is held.
  virtual void WaitingFor(int number) { (void)number; }
  // A thread begins to prepare the picture of `number`; no lock is held.
  virtual void Preparing(int number) { (void)number; }
  // The helper waits for memory to come back before it loads the picture of
  // `number`, once for that picture; no lock is held.
  virtual void HeldBack(int number) { (void)number; }
  // A thread has prepared (or failed to prepare) the picture of `number`,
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

// The preparing of the pictures of a series after the one shown, in the
// order of `numbers`. Without a helper thread nothing is prepared. With one,
// the helper prepares the next picture whenever the run's budget leaves room
// (RunBudget, at most kMostPicturesAhead at once); the calling thread, when
// it comes to a picture the helper is still preparing, prepares the next one
// itself meanwhile, so that neither thread waits while there is a picture to
// prepare.
//
// A picture is prepared only when its pixels, as its file's header gives
// them, fit what the budget leaves; its JPEG file is made ahead only within
// what is left then, and, for a picture read from a PNG file, its crop PNG
// file only within what is left once the JPEG file is made. A picture the
// helper claimed that does not fit yet waits for the memory of the pictures
// shown before it to come back. The first picture that does not fit when the
// calling thread comes to it (or waits for the helper), or that the calling
// thread claimed itself, and every one after it, is left to the calling
// thread, which loads it in its turn while nothing else is begun. The budget counts the picture
// shown, the one taken, those prepared and the memory kept for later ones, each as the memory it
// holds.
class LookAhead {
 public:
  // `shown` is the picture shown before the run, whose memory the run uses
  // as it goes; `texts` are the corner texts the first pictures are prepared
  // with. They come with the look-ahead rather than after it, since the
  // helper may begin the first picture as soon as it starts.
  LookAhead(const SeriesNames& names, const SeriesFolder& folder, std::vector<int> numbers,
            bool helperThread, const Picture& shown, CornerTexts texts,
            LookAheadHooks* hooks = nullptr);
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;
  // No picture is begun any more; a crop file being encoded ahead is
  // dropped, a picture being loaded or searched is finished first.
  ~LookAhead();

  bool OnHelper() const { return helper_.joinable(); }

  // The corner texts the pictures not yet begun are prepared with.
  void Plan(CornerTexts texts);

  // The picture of `number`, the next one the run shows: as prepared, or,
  // when no thread prepared it, only memory to load it into. Pictures before
  // it still held (files gone since the folder was read) are dropped.
  // GiveBack follows before the next Take.
  Prepared Take(int number);

  // The memory of the picture shown before, once `shown`, the picture taken,
  // is shown with `shownAheadBytes` bytes of its crop files made ahead.
  void GiveBack(Prepared memory, const Picture& shown, std::size_t shownAheadBytes);

 private:
  struct Entry {
    bool decided = false;  // its budget asked, or no need to
    bool refused = false;  // it did not fit: loaded in its turn
    bool ready = false;
    Prepared prepared;
  };
  struct Claim {
    Entry* entry;
    std::size_t place;  // in numbers_
    CornerTexts texts;
    bool byHelper;  // claimed by the helper, not by the calling thread
  };

  // The next picture to begin, when the budget and the pictures left allow;
  // under the lock.
  std::optional<Claim> ClaimNext(bool byHelper);
  // Prepares a claimed picture, then marks it ready; without the lock.
  void PrepareClaimed(const Claim& claim);
  // Swaps the largest memory kept from pictures shown before into
  // `prepared` when it holds more than the memory `prepared` holds, counted
  // as it was; under the lock.
  void AdoptSpare(Prepared& prepared);
  // The bytes `prepared` takes beyond the memory it holds to load a picture
  // of `pictureBytes`.
  static std::size_t MoreFor(const Prepared& prepared, std::size_t pictureBytes);
  // Whether a claimed picture of `pictureBytes` is decided now: the pictures
  // claimed before it are, and it fits, or it is not the helper's to wait
  // for memory; under the lock.
  bool MayDecide(const Claim& claim, std::size_t pictureBytes);
  // Whether a claimed picture of `pictureBytes` may be loaded, and the most
  // bytes its JPEG file may take (0: none made); takes the lock.
  bool Admit(const Claim& claim, std::size_t pictureBytes, std::size_t& jpegBytes);
  // The most bytes the crop PNG file of a picture of `pictureBytes`, loaded,
  // searched and its JPEG file made, may take (0: none made), once the
  // budget counts for `prepared` only what it holds; takes the lock.
  std::size_t PngRoom(Prepared& prepared, std::size_t pictureBytes);
  // The crop files of a prepared picture of `pictureBytes`, made ahead: the
  // JPEG file within `jpegBytes`, then its crop PNG file when it was read
  // from a PNG file (PngRoom); without the lock.
  void MakeCropFilesAhead(Prepared& prepared, std::size_t pictureBytes, std::size_t jpegBytes);
  // Makes the budget count for `prepared` what it holds: its memory and the
  // bytes of its crop files made ahead; under the lock.
  void Settle(Prepared& prepared);
  // Whether a picture as large as the run's largest so far fits, in memory
  // kept or beside it; under the lock.
  bool RoomForTheLargest() const;
  // Whether every picture claimed before `place` is decided; under the lock.
  bool DecidedBefore(std::size_t place) const;
  // Lets go of the pictures ready before `place` (their files went since the
  // folder was read) into `dropped`; whether one before it is still being
  // prepared. Under the lock.
  bool DropReadyBefore(std::size_t place, std::vector<Prepared>& dropped);
  // Whether a thread is still preparing a claimed picture; under the lock.
  bool AnyBeingPrepared() const;
  // The memory the calling thread loads the picture at `place` into, itself,
  // once no thread prepares anything: the largest kept, every other picture
  // let go into `dropped`, nothing begun until it is given back. Under the
  // lock.
  Prepared MemoryForItsTurn(std::size_t place, bool listed, std::vector<Prepared>& dropped);
  void HelperLoop();
  void Counted();

  const SeriesNames& names_;
  const SeriesFolder& folder_;
  const std::vector<int> numbers_;
  LookAheadHooks* const hooks_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Set under the lock; read without it by the encoders of the crop files.
  std::atomic<bool> stopping_{false};
  CornerTexts texts_;
  RunBudget budget_;
  std::size_t nextToClaim_ = 0;  // in numbers_
  bool handedOut_ = false;       // a picture taken, its memory not given back yet
  bool inItsTurn_ = false;       // it is loaded in its turn: its size is not counted yet
  bool refused_ = false;         // a picture did not fit: none is begun until it is shown
  std::size_t reached_ = 0;      // places before it the calling thread has come to
  bool turnWaiting_ = false;     // the calling thread waits to load a picture in its turn
  std::size_t shownCounted_ = 0;
  std::size_t handedCounted_ = 0;
  std::map<std::size_t, Entry> claimed_;  // begun and not taken, by place in numbers_
  std::vector<Prepared> spare_;           // memory of pictures no longer shown
  std::thread helper_;                    // last: started once the rest is ready
};

}  // namespace pivex::engine
