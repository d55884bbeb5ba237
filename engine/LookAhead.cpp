#include "engine/LookAhead.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/CropFiles.h"
#include "engine/PictureFile.h"
#include "engine/RegularFile.h"

namespace pivex::engine {

std::optional<FileStamp> Stamp(const std::string& path) {
  const std::optional<struct stat> status = RegularFileStatus(path);
  if (!status) return std::nullopt;
  return FileStamp{status->st_dev, status->st_ino, status->st_size, status->st_mtim,
                   status->st_ctim};
}

int PicturesAhead(std::size_t shownBytes) {
  constexpr int kMost = 4;
  // (1 + 1.5 n) x P <= 2.5 x P + overhead; one picture without JPEG bytes
  // always fits.
  if (shownBytes == 0) return kMost;
  const std::size_t n = 1 + kRunOverheadBytes * 2 / (shownBytes * 3);
  return static_cast<int>(std::min<std::size_t>(n, kMost));
}

std::size_t JpegAheadBytes(std::size_t pictureBytes) {
  return std::min(JpegCropFile::kInMemoryBytes, pictureBytes / 2);
}

bool Prepared::Holds(int wanted, const std::string& path) const {
  return loaded && number == wanted && onDisk == path && Stamp(path) == stamp;
}

LookAhead::LookAhead(const SeriesNames& names, const SeriesFolder& folder, std::vector<int> numbers,
                     bool helperThread)
    : names_(names), folder_(folder), numbers_(std::move(numbers)) {
  if (!helperThread) return;
  // No thread to be had (a process limit, little memory) leaves the run on
  // the calling thread.
  try {
    helper_ = std::thread([this] { HelperLoop(); });
  } catch (const std::system_error&) {
  }
}

LookAhead::~LookAhead() {
  stop_.store(true, std::memory_order_relaxed);
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void LookAhead::Plan(LookAheadPlan plan) {
  {
    const std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
    if (!OnHelper()) plan_.pictures = 0;
  }
  changed_.notify_all();
}

std::optional<LookAhead::Claim> LookAhead::ClaimNext() {
  // The picture handed to the calling thread counts until its memory comes
  // back, so that no picture is begun in fresh memory meanwhile.
  if (stopping_ || nextToClaim_ >= numbers_.size() ||
      claimed_.size() + (handedOut_ ? 1 : 0) >= static_cast<std::size_t>(plan_.pictures))
    return std::nullopt;
  // Whatever may fail comes before the claim is recorded.
  Claim claim{nullptr, numbers_[nextToClaim_], plan_};
  const auto [place, added] = claimed_.try_emplace(nextToClaim_);
  ++nextToClaim_;
  if (!spare_.empty()) {
    place->second.prepared = std::move(spare_.back());
    spare_.pop_back();
  }
  claim.entry = &place->second;
  return claim;
}

void LookAhead::PrepareClaimed(const Claim& claim) {
  Prepared& prepared = claim.entry->prepared;
  prepared.loaded = false;
  prepared.jpegAhead = false;
  // When anything fails nothing is prepared: the calling thread meets the
  // failure itself when it comes to that picture.
  try {
    const std::optional<std::string> onDisk =
        folder_.Find(NumberedName(names_.workDirectory, names_.readPattern, claim.number,
                                  PictureExtension(names_.readPattern)));
    const std::optional<FileStamp> stamp = onDisk ? Stamp(*onDisk) : std::nullopt;
    if (stamp && !stop_.load(std::memory_order_relaxed)) {
      prepared.number = claim.number;
      prepared.onDisk = *onDisk;
      prepared.stamp = *stamp;
      ShownPicture& area = prepared.area;
      LoadPicture(prepared.onDisk, area.bitmap);
      area.width = area.bitmap.width();
      area.height = area.bitmap.height();
      prepared.pTexts = PTexts(claim.plan.texts);
      prepared.outcomes = SearchCorners(area, prepared.pTexts);
      CornerTexts after = claim.plan.texts;
      for (const Corner corner : kCorners)
        WriteOutcome(after, corner, prepared.outcomes[static_cast<std::size_t>(corner)]);
      prepared.rect = CropRectFromFields(after);
      prepared.loaded = true;
      if (claim.plan.pictures >= 2)
        prepared.jpegAhead =
            EncodeJpegCropAhead(area.bitmap, prepared.rect, JpegAheadBytes(area.bitmap.byteSize()),
                                prepared.jpegBytes, stop_);
    }
  } catch (...) {
    prepared.loaded = false;
    prepared.jpegAhead = false;
  }
  {
    const std::lock_guard lock(mutex_);
    claim.entry->ready = true;
  }
  changed_.notify_all();
}

void LookAhead::HelperLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::optional<Claim> claim;
    try {
      changed_.wait(lock, [&] { return stopping_ || (claim = ClaimNext()).has_value(); });
    } catch (...) {
      return;  // no memory to begin another: the calling thread goes on alone
    }
    if (!claim) return;  // stopping
    lock.unlock();
    PrepareClaimed(*claim);
    lock.lock();
  }
}

Prepared LookAhead::Take(std::size_t index) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto place = claimed_.find(index);
    if (place == claimed_.end()) {
      // Nobody began it: the calling thread loads it itself.
      nextToClaim_ = std::max(nextToClaim_, index + 1);
      handedOut_ = true;
      if (spare_.empty()) return Prepared();
      Prepared memory = std::move(spare_.back());
      spare_.pop_back();
      return memory;
    }
    if (place->second.ready) {
      Prepared prepared = std::move(place->second.prepared);
      claimed_.erase(place);
      handedOut_ = true;
      return prepared;
    }
    // The helper is preparing it: a later picture meanwhile, or a wait.
    if (std::optional<Claim> claim = ClaimNext()) {
      lock.unlock();
      PrepareClaimed(*claim);
      lock.lock();
      continue;
    }
    changed_.wait(lock);
  }
}

void LookAhead::GiveBack(Prepared memory) {
  memory.loaded = false;
  memory.jpegAhead = false;
  {
    const std::lock_guard lock(mutex_);
    handedOut_ = false;
    // The memory of as many pictures as may be prepared at once is kept; the
    // rest is let go, so that the run's memory follows its plan.
    const std::size_t kept = static_cast<std::size_t>(std::max(plan_.pictures, 1));
    if (claimed_.size() + spare_.size() < kept) spare_.push_back(std::move(memory));
  }
  changed_.notify_all();
}

}  // namespace pivex::engine
