#include "engine/series/LookAhead.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/Interruption.h"
#include "engine/base/RunMemory.h"
#include "engine/crop/CropFiles.h"
#include "engine/formats/PictureFile.h"

namespace pivex::engine {
inline namespace series {

namespace {

// Lets the JPEG bytes of `prepared` go, their memory with them.
void DropJpeg(Prepared& prepared) {
  prepared.jpegAhead = false;
  std::vector<std::uint8_t>().swap(prepared.jpegBytes);
}

// Lets the PNG bytes of `prepared` go, their memory with them.
void DropPng(Prepared& prepared) {
  prepared.pngAhead = false;
  std::vector<std::uint8_t>().swap(prepared.pngBytes);
}

// The bytes of the crop files made ahead that `prepared` holds.
std::size_t AheadBytes(const Prepared& prepared) {
  return prepared.jpegBytes.size() + prepared.pngBytes.size();
}

// The room a crop file made ahead takes out of what the budget leaves: its
// cap when that fits, what is left when that still gives it a fair chance,
// else none (a file beyond it is dropped, its work lost).
std::size_t RoomWithin(std::size_t most, RunBudget& budget) {
  std::size_t room = std::min(most, budget.Room());
  if (room < most / 8) room = 0;
  budget.Take(room, 0);
  return room;
}

// The bytes of the pixels of the crop `rect` of `bitmap`, inside it.
std::uint64_t CropPixelBytes(const Picture& bitmap, const CropRect& rect) {
  const auto width = static_cast<std::uint64_t>(std::int64_t{rect.right} - rect.left);
  const auto height = static_cast<std::uint64_t>(std::int64_t{rect.bottom} - rect.top);
  return width * height * bitmap.format().bitCount / 8;
}

// The fewest workers that write the crop files ahead.
constexpr std::size_t kFilesAheadWorkers = 2;

bool Done(PictureState state) {
  return state == PictureState::kReady || state == PictureState::kFailed ||
         state == PictureState::kGone;
}

// Whether no thread is on a picture in `state`.
bool Unworked(PictureState state) {
  return Done(state) || state == PictureState::kLeft;
}

}  // namespace

bool Prepared::Holds(int wanted, const std::string& path) const {
  return loaded && number == wanted && onDisk == path && Stamp(path) == stamp;
}

bool Prepared::FailedAt(int wanted, const std::string& path) const {
  return failure && number == wanted && onDisk == path && Stamp(path) == stamp;
}

LookAhead::LookAhead(const SeriesNames& names, const SeriesFolder& folder, std::vector<int> numbers,
                     int workers, const Picture& shown, CornerTexts texts, LookAheadHooks* hooks)
    : names_(names),
      folder_(folder),
      numbers_(std::move(numbers)),
      hooks_(hooks),
      mostInFlight_(static_cast<std::size_t>(std::max(workers, 0))),
      texts_(std::move(texts)),
      budget_(hooks != nullptr ? hooks->RunOverheadBytes() : kPicturesOverheadBytes,
              std::max(workers, 1), hooks != nullptr ? hooks->PicturesBytes() : PicturesMemory()) {
  shownCounted_ = shown.heldBytes();
  budget_.Take(shownCounted_, shown.decodedBytes());
  // No thread to be had (a process limit, little memory) leaves the run to
  // the workers started, or to the calling thread. The lock keeps the
  // workers from claiming a picture until every one is started.
  const std::lock_guard lock(mutex_);
  try {
    workers_.reserve(mostInFlight_);
    while (workers_.size() < mostInFlight_) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  started_ = workers_.size();
  working_ = started_;
}

LookAhead::~LookAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
    filesAheadOff_.store(true, std::memory_order_relaxed);
  }
  changed_.notify_all();
  claimable_.notify_all();
  workers_.clear();  // each one joined
}

void LookAhead::Plan(CornerTexts texts) {
  {
    const std::lock_guard lock(mutex_);
    texts_ = std::move(texts);
  }
}

void LookAhead::Counted() {
  if (hooks_ != nullptr) hooks_->Counted(budget_);
}

std::optional<std::size_t> LookAhead::NextClaim() const {
  if (stopping_.load(std::memory_order_relaxed)) return std::nullopt;
  const auto left =
      std::find_if(inFlight_.lower_bound(turn_), inFlight_.end(),
                   [](const auto& entry) { return entry.second.state == PictureState::kLeft; });
  if (left != inFlight_.end()) return left->first;
  const std::size_t next = std::max(nextToClaim_, turn_);
  if (next < numbers_.size() && InFlight() < std::max<std::size_t>(started_ + 1, 4)) return next;
  return std::nullopt;
}

std::optional<LookAhead::Claim> LookAhead::ClaimNext(std::size_t place) {
  const bool fresh = place >= nextToClaim_;
  try {
    Entry& entry = inFlight_[place];
    Claim claim{place, texts_, &entry.prepared};
    budget_.Return(entry.prepared.counted);
    entry = Entry();
    claim.prepared = &entry.prepared;
    if (fresh) nextToClaim_ = place + 1;
    return claim;
  } catch (const std::bad_alloc&) {
    if (fresh) inFlight_.erase(place);
    return std::nullopt;  // no memory to begin another: the others go on
  }
}

void LookAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Files to let go, the next number, or one left by the calling thread
    // (NextClaim); the pictures before the one the run is on are no longer
    // wanted. Past the last number, the worker stays for the files of the
    // last pictures, until the run ends.
    claimable_.wait(lock, [&] {
      return !spent_.empty() || stopping_.load(std::memory_order_relaxed) || NextClaim();
    });
    if (!spent_.empty()) {
      std::vector<CropFilesAhead> spent;
      spent.swap(spent_);
      ++lettingGo_;
      lock.unlock();
      spent.clear();
      lock.lock();
      --lettingGo_;
      changed_.notify_all();
      continue;
    }
    const std::optional<std::size_t> next = NextClaim();
    if (!next) break;  // the run ends
    std::optional<Claim> claim = ClaimNext(*next);
    if (!claim) break;
    lock.unlock();
    Prepare(claim->place, claim->texts, *claim->prepared, true);
    lock.lock();
  }
  // A picture no worker will claim is loaded by the run in its turn.
  --working_;
  changed_.notify_all();
}

std::size_t LookAhead::InFlight() const {
  return static_cast<std::size_t>(
      std::count_if(inFlight_.begin(), inFlight_.end(),
                    [](const auto& entry) { return entry.second.state != PictureState::kGone; }));
}

bool LookAhead::AdmittedBefore(std::size_t place) const {
  return std::none_of(inFlight_.begin(), inFlight_.lower_bound(place), [](const auto& entry) {
    return entry.second.state == PictureState::kClaimed ||
           entry.second.state == PictureState::kLeft;
  });
}

bool LookAhead::Admit(std::size_t place, std::size_t pictureBytes, std::size_t& jpegBytes,
                      bool& left) {
  bool admitted = false;
  {
    std::unique_lock lock(mutex_);
    // In the order of the series, and the picture the run is on whatever
    // is left: the others wait for the memory of those shown before them.
    bool told = hooks_ == nullptr;
    for (;;) {
      if (stopping_.load(std::memory_order_relaxed) || place < turn_) break;
      if (AdmittedBefore(place)) {
        if (place == turn_ || budget_.Fits(pictureBytes, pictureBytes)) {
          admitted = true;
          break;
        }
        if (!told) {
          told = true;
          lock.unlock();
          hooks_->HeldBack(numbers_[place]);
          lock.lock();
          continue;
        }
      }
      // The calling thread waits for no memory, the memory being its own to
      // give back: it leaves the picture to the next thread that claims one.
      if (left) break;
      changed_.wait(lock);
    }
    // One not admitted (the run is past it, or ends) is marked ready once
    // its worker lets it go.
    if (admitted) {
      left = false;
      Entry& entry = inFlight_.at(place);
      budget_.Take(pictureBytes, pictureBytes);
      // Where the crop files are written ahead, their bytes take no room.
      jpegBytes =
          started_ >= kFilesAheadWorkers ? 0 : RoomWithin(JpegAheadBytes(pictureBytes), budget_);
      entry.prepared.counted += pictureBytes + jpegBytes;
      entry.state = PictureState::kAdmitted;
      Counted();
    }
  }
  changed_.notify_all();
  return admitted;
}

void LookAhead::Settle(Prepared& prepared) {
  const std::size_t counted =
      prepared.area.bitmap.heldBytes() + AheadBytes(prepared) + prepared.workBytes;
  if (counted < prepared.counted) budget_.Return(prepared.counted - counted);
  if (counted > prepared.counted) budget_.Take(counted - prepared.counted, 0);
  prepared.counted = counted;
}

std::size_t LookAhead::RoomAhead(Prepared& prepared, std::size_t pictureBytes) {
  const std::lock_guard lock(mutex_);
  // The room of the JPEG file beyond its bytes goes back first. The PNG
  // file's room is taken only now, not with the picture's: held while the
  // picture is searched, it would keep the next picture from fitting.
  Settle(prepared);
  std::size_t room = 0;
  if (!stopping_.load(std::memory_order_relaxed)) {
    room = RoomWithin(JpegAheadBytes(pictureBytes), budget_);
    prepared.counted += room;
  }
  Counted();
  return room;
}

void LookAhead::Load(std::size_t place, const CornerTexts& texts, Prepared& prepared, bool& left) {
  const int number = numbers_[place];
  const std::optional<std::string> onDisk = folder_.Find(NumberedName(
      names_.workDirectory, names_.readPattern, number, PictureExtension(names_.readPattern)));
  const std::optional<FileStamp> stamp = onDisk ? Stamp(*onDisk) : std::nullopt;
  // A file gone is left to the run, which no longer finds it either.
  if (!stamp || stopping_.load(std::memory_order_relaxed)) return;
  prepared.number = number;
  prepared.onDisk = *onDisk;
  prepared.stamp = *stamp;
  ShownPicture& area = prepared.area;
  std::size_t pictureBytes = 0;
  std::size_t jpegBytes = 0;
  try {
    if (!LoadPicture(prepared.onDisk, area.bitmap, [&](std::size_t bytes) {
          pictureBytes = bytes;
          return Admit(place, bytes, jpegBytes, left);
        }))
      return;
  } catch (const Interrupted&) {
    return;  // the run meets the request itself, before this picture's turn
  } catch (...) {
    prepared.failure = std::current_exception();
    return;
  }
  area.width = area.bitmap.width();
  area.height = area.bitmap.height();
  prepared.loaded = true;
  // Still counted while its crop files are made below.
  const std::size_t held = area.bitmap.heldBytes();
  prepared.workBytes = pictureBytes > held ? pictureBytes - held : 0;
  // What fails beyond the load is met by the run in the picture's turn, in
  // its place: the searches before the picture is shown, the crop files as
  // they are written.
  try {
    prepared.pTexts = PTexts(texts);
    prepared.outcomes = SearchCorners(area, prepared.pTexts);
    prepared.searched = true;
    CornerTexts after = texts;
    for (const Corner corner : kCorners)
      WriteOutcome(after, corner, prepared.outcomes[static_cast<std::size_t>(corner)]);
    prepared.rect = CropRectFromFields(after);
    if (hooks_ != nullptr) hooks_->Searched(number);
    const Picture& bitmap = area.bitmap;
    // The files themselves where they can be, with two workers or more:
    // their bytes are then in the file system's keeping, and only their
    // naming waits for the turn. With one worker the calling thread writes
    // them while the worker prepares the next picture, which shares the work
    // between the two more evenly.
    if (started_ >= kFilesAheadWorkers && WritableFromWhole(bitmap, prepared.rect) &&
        CropPixelBytes(bitmap, prepared.rect) <= kFilesAheadBytes) {
      const std::string cropBaseName =
          NumberedName(names_.workDirectory, names_.writePattern, number, "");
      if (BeginFilesAhead(prepared)) {
        if (WriteCropFilesAhead(bitmap, prepared.rect, cropBaseName, prepared.files,
                                filesAheadOff_))
          return;
        prepared.filesRefused = !filesAheadOff_.load(std::memory_order_relaxed);
      }
      // Else their bytes, as with one worker, in room asked only now.
      jpegBytes = RoomAhead(prepared, pictureBytes);
    }
    // Their pages are taken as they are written.
    if (jpegBytes != 0) {
      prepared.jpegBytes.reserve(jpegBytes);
      prepared.jpegAhead =
          EncodeJpegCropAhead(bitmap, prepared.rect, jpegBytes, prepared.jpegBytes, stopping_);
    }
    if (!prepared.jpegAhead) DropJpeg(prepared);
    // The crop file too where its format makes it ahead (a PNG file's).
    if (CropMadeAhead(bitmap)) {
      if (const std::size_t pngBytes = RoomAhead(prepared, pictureBytes); pngBytes != 0) {
        prepared.pngBytes.reserve(pngBytes);
        prepared.pngAhead =
            EncodeCropAhead(bitmap, prepared.rect, pngBytes, prepared.pngBytes, stopping_);
      }
    }
  } catch (...) {
    DropJpeg(prepared);
    DropPng(prepared);
  }
}

void LookAhead::Prepare(std::size_t place, const CornerTexts& texts, Prepared& prepared,
                        bool mayWait) {
  const int number = numbers_[place];
  if (hooks_ != nullptr) hooks_->Preparing(number);
  // What fails outside the load (no memory to find the file's name) leaves
  // the picture to its turn.
  bool left = !mayWait;
  try {
    Load(place, texts, prepared, left);
  } catch (...) {
    prepared.loaded = false;
  }
  left = left && !prepared.loaded && !prepared.failure && !prepared.onDisk.empty() &&
         !stopping_.load(std::memory_order_relaxed);
  if (!prepared.jpegAhead) DropJpeg(prepared);
  if (!prepared.pngAhead) DropPng(prepared);
  if (hooks_ != nullptr) hooks_->Done(number, prepared);
  bool gone = false;
  {
    std::unique_lock lock(mutex_);
    // Files written ahead once they were stopped go before the picture is
    // marked, so that StopFilesAhead, waiting for it, finds their room free.
    if (prepared.filesBegun) {
      if (filesAheadOff_.load(std::memory_order_relaxed) && prepared.files.ready()) {
        CropFilesAhead dropped = std::move(prepared.files);
        lock.unlock();
        dropped = CropFilesAhead();
        lock.lock();
      }
      prepared.filesBegun = false;
      --writingAhead_;
    }
    // What the picture holds now: its memory, and the crop files' bytes
    // written. Once marked, the picture is the calling thread's.
    prepared.workBytes = 0;
    Settle(prepared);
    PictureState& state = inFlight_.at(place).state;
    if (left)
      state = PictureState::kLeft;
    else if (prepared.failure)
      state = PictureState::kFailed;
    else if (prepared.onDisk.empty())
      state = PictureState::kGone;
    else
      state = PictureState::kReady;
    gone = state == PictureState::kGone;
    Counted();
  }
  changed_.notify_all();
  // A picture whose file is gone is not in flight: another may be claimed;
  // one left is claimed again.
  if (gone || left) claimable_.notify_one();
  if (hooks_ != nullptr) hooks_->Ready(number);
}

bool LookAhead::PreparedWhileWaiting(std::unique_lock<std::mutex>& lock, std::size_t place) {
  // Rather than wait, the calling thread prepares a picture as a worker
  // would: its own when it was left, or, beside one worker, the next one
  // while the worker has no more in flight than itself (beyond, or beside
  // more workers, a picture it prepared would only hold back the naming or
  // writing of those ready, and the workers with them).
  const std::optional<std::size_t> next = NextClaim();
  if (!next) return false;
  if (*next != place && (started_ >= kFilesAheadWorkers || *next < nextToClaim_ ||
                         InFlight() > started_ || !budget_.Fits(budget_.Largest(), 0)))
    return false;
  std::optional<Claim> claim = ClaimNext(*next);
  if (!claim) return false;
  lock.unlock();
  Prepare(claim->place, claim->texts, *claim->prepared, false);
  lock.lock();
  return true;
}

bool LookAhead::DroppedBefore(std::unique_lock<std::mutex>& lock, std::size_t place, bool& busy) {
  std::vector<Prepared> dropped;  // let go without the lock
  busy = false;
  std::size_t droppedCounted = 0;
  for (auto entry = inFlight_.begin(); entry != inFlight_.end() && entry->first < place;) {
    if (!Unworked(entry->second.state)) {
      busy = true;
      ++entry;
      continue;
    }
    droppedCounted += entry->second.prepared.counted;
    dropped.push_back(std::move(entry->second.prepared));
    entry = inFlight_.erase(entry);
  }
  if (dropped.empty()) return false;
  // Let go before the budget counts them back.
  lock.unlock();
  dropped.clear();
  lock.lock();
  budget_.Return(droppedCounted);
  Counted();
  changed_.notify_all();
  claimable_.notify_all();
  return true;
}

Prepared LookAhead::Take(int number) {
  if (hooks_ != nullptr) hooks_->BeforeTake(number);
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  const auto place = static_cast<std::size_t>(at - numbers_.begin());
  const bool listed = at != numbers_.end() && *at == number;
  bool toldWaiting = hooks_ == nullptr;
  std::unique_lock lock(mutex_);
  if (started_ == 0) {
    Prepared memory = std::move(kept_);
    kept_ = Prepared();
    handedCounted_ = memory.counted;
    return memory;
  }
  // The picture the run comes to is admitted whatever is left; those before
  // it are no longer wanted.
  if (place > turn_) {
    turn_ = place;
    changed_.notify_all();
  }
  for (;;) {
    // Pictures before this one (their files went since the folder was read)
    // are dropped as soon as no worker is on them.
    bool busy = false;
    if (DroppedBefore(lock, place, busy)) continue;
    const auto found = listed ? inFlight_.find(place) : inFlight_.end();
    // Not listed, or left unclaimed by workers that could not go on: loaded
    // in its turn.
    if (!busy && (!listed || (found == inFlight_.end() && working_ == 0))) {
      handedCounted_ = 0;
      Counted();
      return {};
    }
    if (!busy && found != inFlight_.end() && Done(found->second.state)) {
      Prepared prepared = std::move(found->second.prepared);
      inFlight_.erase(found);
      handedCounted_ = prepared.counted;
      Counted();
      claimable_.notify_one();
      return prepared;
    }
    if (!toldWaiting) {
      toldWaiting = true;
      lock.unlock();
      hooks_->WaitingFor(number);
      lock.lock();
      continue;
    }
    if (PreparedWhileWaiting(lock, place)) continue;
    changed_.wait(lock);
  }
}

PictureGate LookAhead::InTurn(const Prepared& taken) {
  // Memory smaller than the picture is let go before the picture's is taken
  // (LoadPicture); larger memory is loaded into.
  const std::size_t held = taken.area.bitmap.heldBytes();
  return [this, held](std::size_t pictureBytes) {
    const std::lock_guard lock(mutex_);
    const std::size_t more = std::max(held, pictureBytes) - held;
    budget_.Take(more, pictureBytes);
    handedCounted_ += more;
    Counted();
    return true;
  };
}

bool LookAhead::BeginFilesAhead(Prepared& prepared) {
  const std::lock_guard lock(mutex_);
  if (filesAheadOff_.load(std::memory_order_relaxed)) return false;
  prepared.filesBegun = true;
  ++writingAhead_;
  return true;
}

void LookAhead::StopFilesAhead() {
  std::vector<CropFilesAhead> dropped;
  {
    std::unique_lock lock(mutex_);
    filesAheadOff_.store(true, std::memory_order_relaxed);
    changed_.wait(lock, [&] { return writingAhead_ == 0 && lettingGo_ == 0; });
    // Every picture with files is marked now, and the calling thread's.
    for (auto& [place, entry] : inFlight_) {
      if (Done(entry.state) && entry.prepared.files.ready())
        dropped.push_back(std::move(entry.prepared.files));
    }
    std::move(spent_.begin(), spent_.end(), std::back_inserter(dropped));
    spent_.clear();
  }
  // Let go here, before the picture in turn writes its own.
}

void LookAhead::LetGo(CropFilesAhead files) {
  if (started_ == 0) return;  // let go here and now
  {
    const std::lock_guard lock(mutex_);
    try {
      spent_.push_back(std::move(files));
    } catch (const std::bad_alloc&) {
      return;  // let go here
    }
  }
  claimable_.notify_one();
}

void LookAhead::GiveBack(Prepared memory, const Picture& shown, std::size_t shownAheadBytes) {
  memory.loaded = false;
  memory.searched = false;
  memory.failure = nullptr;
  DropJpeg(memory);
  DropPng(memory);
  if (memory.files.ready()) LetGo(std::move(memory.files));
  // Workers load into memory of their own: this memory goes before the
  // budget counts it back, so that no picture is begun in the memory it
  // still takes.
  if (started_ != 0) memory.area = ShownPicture();
  {
    const std::lock_guard lock(mutex_);
    budget_.Return(shownCounted_ + handedCounted_);
    handedCounted_ = 0;
    shownCounted_ = shown.heldBytes() + shownAheadBytes;
    budget_.Take(shownCounted_, shown.decodedBytes());
    // Without workers the calling thread loads the next picture into the
    // memory of the one shown before.
    if (started_ == 0) {
      memory.counted = memory.area.bitmap.heldBytes();
      budget_.Take(memory.counted, 0);
      kept_ = std::move(memory);
    }
    Counted();
  }
  changed_.notify_all();
}

}  // namespace series
}  // namespace pivex::engine
