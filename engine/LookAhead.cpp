#include "engine/LookAhead.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <utility>

#include "engine/BmpReader.h"
#include "engine/CropFiles.h"
#include "engine/RegularFile.h"

namespace pivex::engine {

namespace {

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

}  // namespace

std::optional<FileStamp> Stamp(const std::string& path) {
  const std::optional<struct stat> status = RegularFileStatus(path);
  if (!status) return std::nullopt;
  return FileStamp{status->st_dev, status->st_ino, status->st_size, status->st_mtim,
                   status->st_ctim};
}

bool Prepared::Holds(int wanted, const std::string& path) const {
  return loaded && number == wanted && onDisk == path && Stamp(path) == stamp;
}

void LookAhead::Prepare(PrepareOrder order, Prepared spare) {
  spare.loaded = false;
  spare.jpegAhead = false;
  spare.seconds = 0;
  ++posted_;
  if (!OnHelper()) {
    prepared_.Add(std::move(spare));
    return;
  }
  // Every job hands back a result, its failure at worst (no memory left), so
  // that the calling thread never waits for one in vain.
  worker_->Post([this, order = std::move(order), memory = std::move(spare)]() mutable {
    try {
      const auto start = std::chrono::steady_clock::now();
      PrepareFrom(names_, folder_, order, stop_, memory);
      memory.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      prepared_.Add(std::move(memory));
    } catch (...) {
      prepared_.Add(std::current_exception());
    }
  });
}

}  // namespace pivex::engine
