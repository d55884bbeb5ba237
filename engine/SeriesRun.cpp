#include "engine/SeriesRun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/BmpReader.h"
#include "engine/CornerFields.h"
#include "engine/CornerSearch.h"
#include "engine/Crop.h"
#include "engine/CropFiles.h"
#include "engine/Interruption.h"
#include "engine/JpegShare.h"
#include "engine/LookAhead.h"
#include "engine/SeriesFolder.h"
#include "engine/SeriesNaming.h"

// One loop runs the series, the same to the byte and in the same order of
// everything a front or the file system sees, whether a helper thread works
// beside it or not:
//
// - the calling thread makes every existence test in turn, shows each
//   picture, makes its searches and crop, and writes its two crop files
//   (from the picture still whole, when the crop lies inside it: its pixels
//   are moved only for the picture the run ends on, PendingCrop);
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

// A third picture is prepared while the one shown takes at most this much
// memory: the three then take at most 2.5 times the largest and 40 MB, what a
// run may take (SizeAllowed).
constexpr std::size_t kThirdPictureBytes = std::size_t{40} << 20;

// The crop of the shown picture whose files were written from the picture
// still whole: its pixels are moved when the run ends, however it ends, and
// not at all when the next picture takes its place first. Only a rectangle
// inside the picture is left pending, whose move needs no memory.
class PendingCrop {
 public:
  explicit PendingCrop(ShownPicture& shown) : shown_(shown) {}
  PendingCrop(const PendingCrop&) = delete;
  PendingCrop& operator=(const PendingCrop&) = delete;
  ~PendingCrop() {
    if (rect_) ApplyCrop(shown_, *rect_);
  }

  void Leave(const CropRect& rect) { rect_ = rect; }
  void Drop() { rect_.reset(); }

 private:
  ShownPicture& shown_;
  std::optional<CropRect> rect_;
};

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
  PendingCrop pendingCrop(shown);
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
    pendingCrop.Drop();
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
    // The crop ("Resultat"): the files of a rectangle inside the picture
    // are written from the picture still whole, which is cropped only should
    // it stay the one shown.
    const CropRect rect = CropRectFromFields(fields);
    const bool fromWhole = !settings.dryRun && WritableFromWhole(shown.bitmap, rect);
    const bool jpegAhead = jpegReady && jpegRect == rect;
    lastMadeAhead = jpegAhead;
    if (!fromWhole) ApplyCrop(shown, rect);

    currentFilePath = NumberedName(names.workDirectory, names.writePattern, number, "");
    const std::string bmpPath = currentFilePath + ".bmp";
    const std::string jpgPath = currentFilePath + ".jpg";
    if (settings.dryRun) {
      TryCropFiles(shown);
    } else if (fromWhole) {
      pendingCrop.Leave(rect);
      WriteAreaCropFiles(shown.bitmap, rect, currentFilePath, jpegAhead ? &jpegBytes : nullptr);
    } else {
      WriteCropFiles(shown, currentFilePath);
    }
    ++processed;
    front.StepDone({number, *onDisk, rect, bmpPath, jpgPath});
  }
  return processed;
}

}  // namespace pivex::engine
