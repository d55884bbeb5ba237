#include "engine/series/SeriesRun.h"

#include <sched.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/FreshMemory.h"
#include "engine/base/Interruption.h"
#include "engine/crop/Crop.h"
#include "engine/crop/CropFailure.h"
#include "engine/crop/CropFiles.h"
#include "engine/files/TemporaryFiles.h"
#include "engine/files/WorkFolder.h"
#include "engine/formats/PictureFile.h"
#include "engine/search/CornerFields.h"
#include "engine/search/CornerSearch.h"
#include "engine/series/LookAhead.h"
#include "engine/series/SeriesFolder.h"
#include "engine/series/SeriesNaming.h"

// One loop runs the series, the same to the byte and in the same order of
// everything a front or the file system sees, whatever the workers beside
// it:
//
// - the calling thread makes every existence test in turn, shows each
//   picture, makes its searches and crop, and gives the picture its two crop
//   files (written from the picture still whole when the crop lies inside
//   it: its pixels are moved only for the picture the run ends on,
//   PendingCrop);
// - the preparing of the pictures (each one's load, its four searches and
//   its two crop files, written whole into new files that take their names
//   only in its turn; where they cannot be, while they are small, the JPEG
//   file of its crop and the crop file where its format makes it ahead, in
//   memory) is the look-ahead's workers', each on the next number of the
//   series. Without workers nothing is prepared:
//   the calling thread loads each picture in its turn.
//
// What was prepared is invisible until used: the calling thread takes the
// picture prepared only when it is the same file, unchanged since it was
// read, else loads it itself; a load that failed ahead on that same file
// fails in its turn, with the failure it met, so that a load failure is met
// at its number, after the files of n; the searches only while the P texts
// are those searched with; the crop files' bytes only for the very
// rectangle the crop takes. Everything prepared is dropped when n fails,
// the files written ahead with it, which have no name yet. The BMP file of n
// is complete (named) before its JPEG file is, and a failed BMP file keeps
// the JPEG file from being written.
//
// Memory: the run holds the picture shown and those in flight, as the run's
// budget (RunBudget) has room for them: 1.5 times its largest picture and
// that again for each picture in flight, and 40 MB. Files are written from
// the picture's rows, the crop files' bytes made ahead held only while they
// stay small (JpegCropFile, EncodeJpegCropAhead, EncodeCropAhead).

namespace pivex::engine {
inline namespace series {

namespace {

// The cores this process may run on.
int Cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
  return static_cast<int>(std::thread::hardware_concurrency());
}

// The workers of the look-ahead: none on one thread, in a dry run or on one
// core; one fewer than the threads asked, the calling thread being one of
// them; by default as many threads as cores.
int Workers(const SeriesSettings& settings) {
  if (settings.dryRun || settings.threads == 1) return 0;
  if (settings.threads >= 2) return settings.threads - 1;
  const int cores = Cores();
  return cores >= 2 ? cores - 1 : 0;
}

// The numbers whose picture exists, as the folder read at the start shows.
std::vector<int> ExistingNumbers(const SeriesNames& names, const SeriesFolder& folder) {
  std::vector<int> numbers;
  for (int number = kFirstSeriesNumber; number <= kLastSeriesNumber; ++number) {
    if (folder.Find(NumberedName(names.workDirectory, names.readPattern, number,
                                 PictureExtension(names.readPattern)))) {
      numbers.push_back(number);
    }
  }
  return numbers;
}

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

// NOLINTNEXTLINE(readability-function-cognitive-complexity): the steps in their order
int RunSeries(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
              SeriesFront& front, std::string& currentFilePath, const SeriesSettings& settings) {
  // The folder is opened once: the whole run is made in it, wherever it
  // moves meanwhile.
  const HeldWorkFolder workFolder(names.workDirectory);
  // What a writer killed in this folder left goes first.
  if (!settings.dryRun) RemoveAbandonedTemporaries(names.workDirectory);
  // The folder is read once; every name is still built and tested anew.
  const SeriesFolder folder(names.workDirectory, names.samplePath);
  const std::vector<int> numbers = ExistingNumbers(names, folder);
  front.SeriesCounted(static_cast<int>(numbers.size()));
  // Each picture is loaded into new memory: the memory of those before.
  KeepFreedMemory();
  // A dry run keeps to one thread. The first picture is prepared alone, its
  // size still unknown, with the texts as the run begins.
  LookAhead lookAhead(names, folder, numbers, Workers(settings), shown.bitmap, CopyOfTexts(fields),
                      settings.hooks);

  // Made ahead, for the picture shown.
  std::vector<std::uint8_t> jpegBytes;
  std::vector<std::uint8_t> pngBytes;
  PendingCrop pendingCrop(shown);
  int processed = 0;
  for (int number = kFirstSeriesNumber; number <= kLastSeriesNumber; ++number) {
    CheckInterruption();
    if (front.StopRequested()) break;
    currentFilePath = NumberedName(names.workDirectory, names.readPattern, number,
                                   PictureExtension(names.readPattern));
    // A folder removed meanwhile has no picture left to skip.
    workFolder.CheckStillThere(currentFilePath);
    const std::optional<std::string> onDisk = folder.Find(currentFilePath);
    if (!onDisk) continue;

    front.PictureFound(number, *onDisk);
    front.ShowName(FileNamePart(currentFilePath));
    Prepared next = lookAhead.Take(number);
    const bool fromAhead = next.Holds(number, *onDisk);
    // A load that failed ahead, on the file as it still is, fails here.
    if (!fromAhead && next.FailedAt(number, *onDisk)) std::rethrow_exception(next.failure);
    if (!fromAhead) LoadPicture(*onDisk, next.area.bitmap, lookAhead.InTurn(next));
    pendingCrop.Drop();
    std::swap(shown.bitmap, next.area.bitmap);
    shown.width = shown.bitmap.width();
    shown.height = shown.bitmap.height();

    // The searches as they stand, and the texts they leave: the next pictures
    // are prepared from them while this one is shown, into the memory of the
    // one before. Should the front change a text meanwhile, what is prepared
    // is checked and dropped.
    const CornerTextArray pTextsBefore = PTexts(fields);
    const bool searchedAhead = fromAhead && next.searched && pTextsBefore == next.pTexts;
    const std::array<SearchOutcome, 4> outcomesBefore =
        searchedAhead ? next.outcomes : SearchCorners(shown, pTextsBefore);
    CornerTexts textsAfter = CopyOfTexts(fields);
    for (const Corner corner : kCorners)
      WriteOutcome(textsAfter, corner, outcomesBefore[static_cast<std::size_t>(corner)]);
    CropFilesAhead filesAhead;
    if (fromAhead) std::swap(filesAhead, next.files);
    // Where its files could not be written ahead, those written for the
    // pictures after it may have taken their room: they go first.
    if (fromAhead && next.filesRefused) lookAhead.StopFilesAhead();
    const bool jpegReady = fromAhead && next.jpegAhead;
    const bool pngReady = fromAhead && next.pngAhead;
    const CropRect aheadRect = next.rect;
    if (!jpegReady) std::vector<std::uint8_t>().swap(next.jpegBytes);
    if (!pngReady) std::vector<std::uint8_t>().swap(next.pngBytes);
    std::swap(jpegBytes, next.jpegBytes);
    std::swap(pngBytes, next.pngBytes);
    lookAhead.Plan(std::move(textsAfter));
    lookAhead.GiveBack(std::move(next), shown.bitmap, jpegBytes.size() + pngBytes.size());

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
    const bool jpegAhead = jpegReady && aheadRect == rect;
    const bool pngAhead = pngReady && aheadRect == rect;
    if (!fromWhole) ApplyCrop(shown, rect);

    currentFilePath = NumberedName(names.workDirectory, names.writePattern, number, "");
    const std::string bmpPath = currentFilePath + CropExtension(shown.bitmap);
    const std::string jpgPath = currentFilePath + ".jpg";
    // A crop without files has moved no pixel: the searches' places still
    // read the picture's colours.
    CheckCropHasFiles(shown.bitmap, fields, rect, FileNamePart(*onDisk));
    if (settings.dryRun) {
      TryCropFiles(shown);
    } else if (fromWhole) {
      pendingCrop.Leave(rect);
      if (filesAhead.ready() && aheadRect == rect && filesAhead.cropPath == bmpPath) {
        CommitCropFilesAhead(filesAhead);
      } else {
        WriteAreaCropFiles(shown.bitmap, rect, currentFilePath, jpegAhead ? &jpegBytes : nullptr,
                           pngAhead ? &pngBytes : nullptr);
      }
    } else {
      WriteCropFiles(shown, currentFilePath);
    }
    lookAhead.LetGo(std::move(filesAhead));
    ++processed;
    front.StepDone({number, *onDisk, rect, bmpPath, jpgPath});
  }
  return processed;
}

}  // namespace series
}  // namespace pivex::engine
