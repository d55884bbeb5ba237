#include "engine/series/LookAhead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/crop/CropFiles.h"
#include "engine/formats/PictureFile.h"

namespace pivex::engine {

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

// Lets every crop file made ahead go.
void DropAhead(Prepared& prepared) {
  DropJpeg(prepared);
  DropPng(prepared);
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

}  // namespace

bool Prepared::Holds(int wanted, const std::string& path) const {
  return loaded && number == wanted && onDisk == path && Stamp(path) == stamp;
}

LookAhead::LookAhead(const SeriesNames& names, const SeriesFolder& folder, std::vector<int> numbers,
                     bool helperThread, const Picture& shown, CornerTexts texts,
                     LookAheadHooks* hooks)
    : names_(names),
      folder_(folder),
      numbers_(std::move(numbers)),
      hooks_(hooks),
      texts_(std::move(texts)),
      budget_(hooks != nullptr ? hooks->RunOverheadBytes() : kPicturesOverheadBytes) {
  shownCounted_ = shown.heldBytes();
  budget_.Take(shownCounted_, shown.decodedBytes());
  if (!helperThread) return;
  // No thread to be had (a process limit, little memory) leaves the run on
  // the calling thread. The helper claims a picture only once helper_ holds
  // it (OnHelper): the lock keeps it waiting until then, else it would find
  // nothing to claim and sleep until a change it may never see.
  try {
    const std::lock_guard lock(mutex_);
    helper_ = std::thread([this] { HelperLoop(); });
  } catch (const std::system_error&) {
  }
}

LookAhead::~LookAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  changed_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void LookAhead::Plan(CornerTexts texts) {
  {
    const std::lock_guard lock(mutex_);
    texts_ = std::move(texts);
  }
  changed_.notify_all();
}

void LookAhead::Counted() {
  if (hooks_ != nullptr) hooks_->Counted(budget_);
}

std::optional<LookAhead::Claim> LookAhead::ClaimNext(bool byHelper) {
  // The picture handed to the calling thread counts until its memory comes
  // back, so that no picture is begun in fresh memory meanwhile.
  if (!OnHelper() || stopping_.load(std::memory_order_relaxed) || inItsTurn_ || refused_ ||
      nextToClaim_ >= numbers_.size() ||
      claimed_.size() + (handedOut_ ? 1 : 0) >= static_cast<std::size_t>(kMostPicturesAhead))
    return std::nullopt;
  // The calling thread, which does not wait for memory, claims a picture
  // only when one as large as the largest so far fits besides those claimed
  // before, counted once decided: one it claimed that does not fit is left
  // to it in its turn, with nothing prepared meanwhile.
  if (!byHelper && (!DecidedBefore(nextToClaim_) || !RoomForTheLargest())) return std::nullopt;
  // Whatever may fail comes before the claim is recorded.
  Claim claim{nullptr, nextToClaim_, texts_, byHelper};
  const auto [place, added] = claimed_.try_emplace(nextToClaim_);
  ++nextToClaim_;
  if (!spare_.empty()) {
    place->second.prepared = std::move(spare_.back());
    spare_.pop_back();
  }
  claim.entry = &place->second;
  return claim;
}

bool LookAhead::RoomForTheLargest() const {
  std::size_t kept = 0;
  for (const Prepared& spare : spare_) kept = std::max(kept, spare.area.bitmap.heldBytes());
  const std::size_t largest = budget_.Largest();
  return kept >= largest || budget_.Fits(largest - kept, 0);
}

bool LookAhead::DecidedBefore(std::size_t place) const {
  return std::all_of(claimed_.begin(), claimed_.lower_bound(place),
                     [](const auto& claimed) { return claimed.second.decided; });
}

void LookAhead::AdoptSpare(Prepared& prepared) {
  if (spare_.empty()) return;
  const auto largest =
      std::max_element(spare_.begin(), spare_.end(), [](const Prepared& a, const Prepared& b) {
        return a.area.bitmap.heldBytes() < b.area.bitmap.heldBytes();
      });
  const std::size_t held = prepared.area.bitmap.heldBytes();
  const std::size_t kept = largest->area.bitmap.heldBytes();
  if (kept <= held) return;
  std::swap(prepared.area.bitmap, largest->area.bitmap);
  prepared.counted += kept - held;
  largest->counted -= std::min(largest->counted, kept - held);
  if (held == 0) spare_.erase(largest);
}

std::size_t LookAhead::MoreFor(const Prepared& prepared, std::size_t pictureBytes) {
  // Memory smaller than the picture is let go before the picture's is taken
  // (LoadPicture).
  const std::size_t held = prepared.area.bitmap.heldBytes();
  return std::max(held, pictureBytes) - held;
}

bool LookAhead::MayDecide(const Claim& claim, std::size_t pictureBytes) {
  if (stopping_.load(std::memory_order_relaxed)) return true;
  // In the order of the series, so that a picture that does not fit keeps
  // every later one from being begun.
  if (!DecidedBefore(claim.place)) return false;
  // The calling thread never waits for memory: only it gives memory back.
  // Nor does the helper once the calling thread has come to the picture, or
  // waits to load one in its turn.
  if (refused_ || !claim.byHelper || claim.place < reached_ || turnWaiting_) return true;
  Prepared& prepared = claim.entry->prepared;
  AdoptSpare(prepared);
  return budget_.Fits(MoreFor(prepared, pictureBytes), pictureBytes);
}

bool LookAhead::Admit(const Claim& claim, std::size_t pictureBytes, std::size_t& jpegBytes) {
  bool admitted = false;
  {
    std::unique_lock lock(mutex_);
    // A picture that does not fit yet waits, on the helper, for the memory of
    // the pictures before it to come back as they are shown.
    bool told = hooks_ == nullptr;
    while (!MayDecide(claim, pictureBytes)) {
      if (!told && DecidedBefore(claim.place)) {
        told = true;
        lock.unlock();
        hooks_->HeldBack(numbers_[claim.place]);
        lock.lock();
        continue;
      }
      changed_.wait(lock);
    }
    Entry& entry = *claim.entry;
    if (!stopping_.load(std::memory_order_relaxed) && !refused_) {
      AdoptSpare(entry.prepared);
      const std::size_t more = MoreFor(entry.prepared, pictureBytes);
      admitted = budget_.TryTake(more, pictureBytes);
      if (admitted) {
        jpegBytes = RoomWithin(JpegAheadBytes(pictureBytes), budget_);
        entry.prepared.counted += more + jpegBytes;
      }
    }
    entry.decided = true;
    if (!admitted) {
      entry.refused = true;
      refused_ = true;
    }
    Counted();
  }
  changed_.notify_all();
  return admitted;
}

void LookAhead::Settle(Prepared& prepared) {
  const std::size_t counted = prepared.area.bitmap.heldBytes() + AheadBytes(prepared);
  if (counted < prepared.counted) budget_.Return(prepared.counted - counted);
  if (counted > prepared.counted) budget_.Take(counted - prepared.counted, 0);
  prepared.counted = counted;
}

std::size_t LookAhead::PngRoom(Prepared& prepared, std::size_t pictureBytes) {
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

void LookAhead::MakeCropFilesAhead(Prepared& prepared, std::size_t pictureBytes,
                                   std::size_t jpegBytes) {
  const Picture& bitmap = prepared.area.bitmap;
  // Their pages are taken as they are written.
  if (jpegBytes != 0) {
    prepared.jpegBytes.reserve(jpegBytes);
    prepared.jpegAhead =
        EncodeJpegCropAhead(bitmap, prepared.rect, jpegBytes, prepared.jpegBytes, stopping_);
  }
  if (!prepared.jpegAhead) DropJpeg(prepared);
  // A picture read from a PNG file: its crop PNG file too.
  if (!bitmap.format().png.present) return;
  if (const std::size_t pngBytes = PngRoom(prepared, pictureBytes); pngBytes != 0) {
    prepared.pngBytes.reserve(pngBytes);
    prepared.pngAhead =
        EncodePngCropAhead(bitmap, prepared.rect, pngBytes, prepared.pngBytes, stopping_);
  }
}

void LookAhead::PrepareClaimed(const Claim& claim) {
  Prepared& prepared = claim.entry->prepared;
  const int number = numbers_[claim.place];
  if (hooks_ != nullptr) hooks_->Preparing(number);
  prepared.loaded = false;
  DropAhead(prepared);
  // When anything fails nothing is prepared: the calling thread meets the
  // failure itself when it comes to that picture.
  try {
    const std::optional<std::string> onDisk = folder_.Find(NumberedName(
        names_.workDirectory, names_.readPattern, number, PictureExtension(names_.readPattern)));
    const std::optional<FileStamp> stamp = onDisk ? Stamp(*onDisk) : std::nullopt;
    if (stamp && !stopping_.load(std::memory_order_relaxed)) {
      prepared.number = number;
      prepared.onDisk = *onDisk;
      prepared.stamp = *stamp;
      ShownPicture& area = prepared.area;
      std::size_t pictureBytes = 0;
      std::size_t jpegBytes = 0;
      if (LoadPicture(prepared.onDisk, area.bitmap, [&](std::size_t bytes) {
            pictureBytes = bytes;
            return Admit(claim, bytes, jpegBytes);
          })) {
        area.width = area.bitmap.width();
        area.height = area.bitmap.height();
        prepared.pTexts = PTexts(claim.texts);
        prepared.outcomes = SearchCorners(area, prepared.pTexts);
        CornerTexts after = claim.texts;
        for (const Corner corner : kCorners)
          WriteOutcome(after, corner, prepared.outcomes[static_cast<std::size_t>(corner)]);
        prepared.rect = CropRectFromFields(after);
        prepared.loaded = true;
        MakeCropFilesAhead(prepared, pictureBytes, jpegBytes);
      }
    }
  } catch (...) {
    prepared.loaded = false;
  }
  if (!prepared.loaded || !prepared.jpegAhead) DropJpeg(prepared);
  if (!prepared.loaded || !prepared.pngAhead) DropPng(prepared);
  if (hooks_ != nullptr) hooks_->Done(number, prepared);
  {
    const std::lock_guard lock(mutex_);
    // What the picture holds now: its memory, and the crop files' bytes
    // written.
    Settle(prepared);
    claim.entry->decided = true;
    claim.entry->ready = true;
    Counted();
  }
  changed_.notify_all();
  if (hooks_ != nullptr) hooks_->Ready(number);
}

void LookAhead::HelperLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_.load(std::memory_order_relaxed)) {
    std::optional<Claim> claim;
    try {
      claim = ClaimNext(true);
    } catch (...) {
      return;  // no memory to begin another: the calling thread goes on alone
    }
    if (!claim) {
      changed_.wait(lock);
      continue;
    }
    lock.unlock();
    PrepareClaimed(*claim);
    lock.lock();
  }
}

bool LookAhead::DropReadyBefore(std::size_t place, std::vector<Prepared>& dropped) {
  bool busy = false;
  for (auto entry = claimed_.begin(); entry != claimed_.end() && entry->first < place;) {
    if (!entry->second.ready) {
      busy = true;
      ++entry;
      continue;
    }
    budget_.Return(entry->second.prepared.counted);
    dropped.push_back(std::move(entry->second.prepared));
    entry = claimed_.erase(entry);
  }
  return busy;
}

bool LookAhead::AnyBeingPrepared() const {
  return std::any_of(claimed_.begin(), claimed_.end(),
                     [](const auto& claimed) { return !claimed.second.ready; });
}

Prepared LookAhead::MemoryForItsTurn(std::size_t place, bool listed,
                                     std::vector<Prepared>& dropped) {
  for (auto& [later, entry] : claimed_) spare_.push_back(std::move(entry.prepared));
  claimed_.clear();
  nextToClaim_ = listed ? place + 1 : place;
  refused_ = false;
  inItsTurn_ = true;
  handedOut_ = true;
  Prepared memory;
  if (!spare_.empty()) {
    const auto largest =
        std::max_element(spare_.begin(), spare_.end(), [](const Prepared& a, const Prepared& b) {
          return a.area.bitmap.heldBytes() < b.area.bitmap.heldBytes();
        });
    std::swap(*largest, spare_.back());
    memory = std::move(spare_.back());
    spare_.pop_back();
  }
  for (Prepared& spare : spare_) {
    budget_.Return(spare.counted);
    dropped.push_back(std::move(spare));
  }
  spare_.clear();
  // Its crop files' bytes go too: only what the picture holds stays
  // counted.
  budget_.Return(AheadBytes(memory));
  memory.counted -= std::min(memory.counted, AheadBytes(memory));
  DropAhead(memory);
  memory.loaded = false;
  handedCounted_ = memory.counted;
  Counted();
  return memory;
}

Prepared LookAhead::Take(int number) {
  if (hooks_ != nullptr) hooks_->BeforeTake(number);
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  const auto place = static_cast<std::size_t>(at - numbers_.begin());
  const bool listed = at != numbers_.end() && *at == number;
  std::vector<Prepared> dropped;  // let go once the lock is
  bool toldWaiting = hooks_ == nullptr;
  std::unique_lock lock(mutex_);
  // A picture the helper holds back for memory is decided now.
  reached_ = std::max(reached_, listed ? place + 1 : place);
  changed_.notify_all();
  for (;;) {
    turnWaiting_ = false;
    // Pictures before this one are no longer shown (their files went since
    // the folder was read): dropped as soon as no thread works on them.
    const bool busy = DropReadyBefore(place, dropped);
    const auto found = listed ? claimed_.find(place) : claimed_.end();
    if (!busy && found != claimed_.end() && !found->second.refused) {
      if (found->second.ready) {
        Prepared prepared = std::move(found->second.prepared);
        claimed_.erase(found);
        handedOut_ = true;
        handedCounted_ = prepared.counted;
        Counted();
        return prepared;
      }
      // The helper is preparing it: a later picture meanwhile, or a wait.
      if (std::optional<Claim> claim = ClaimNext(false)) {
        lock.unlock();
        PrepareClaimed(*claim);
        lock.lock();
        continue;
      }
      if (!toldWaiting) {
        toldWaiting = true;
        lock.unlock();
        hooks_->WaitingFor(number);
        lock.lock();
        continue;
      }
      changed_.wait(lock);
      continue;
    }
    // Nobody prepared it: the calling thread loads it in its turn, while
    // nothing else is begun, into the largest memory kept; the rest goes,
    // pictures begun after it with it, once no thread works on them.
    if (busy || AnyBeingPrepared()) {
      turnWaiting_ = true;
      changed_.notify_all();
      changed_.wait(lock);
      continue;
    }
    turnWaiting_ = false;
    return MemoryForItsTurn(place, listed, dropped);
  }
}

void LookAhead::GiveBack(Prepared memory, const Picture& shown, std::size_t shownAheadBytes) {
  memory.loaded = false;
  DropAhead(memory);
  memory.counted = memory.area.bitmap.heldBytes();
  {
    const std::lock_guard lock(mutex_);
    budget_.Return(shownCounted_ + handedCounted_);
    handedCounted_ = 0;
    shownCounted_ = shown.heldBytes() + shownAheadBytes;
    budget_.Take(shownCounted_, shown.decodedBytes());
    handedOut_ = false;
    inItsTurn_ = false;
    // The memory of as many pictures as may be prepared at once is kept,
    // while the budget has room for it; the rest is let go.
    if (claimed_.size() + spare_.size() < static_cast<std::size_t>(kMostPicturesAhead) &&
        budget_.TryTake(memory.counted, 0))
      spare_.push_back(std::move(memory));
    Counted();
  }
  changed_.notify_all();
}

}  // namespace pivex::engine
