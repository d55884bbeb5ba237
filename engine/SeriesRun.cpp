#include "engine/SeriesRun.h"

#include <optional>
#include <utility>

#include "engine/BmpReader.h"
#include "engine/CornerSearch.h"
#include "engine/CropFiles.h"
#include "engine/Picture.h"
#include "engine/SeriesFolder.h"
#include "engine/SeriesNaming.h"

namespace pivex::engine {

namespace {

constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 99;

}  // namespace

int RunSeries(const SeriesNames& names, ShownPicture& shown, CornerFields& fields,
              SeriesFront& front, std::string& currentFilePath) {
  // The folder is read once; every name is still built and tested anew.
  const SeriesFolder folder(names.workDirectory);
  // The picture is loaded here, then swapped with the shown one, so that the
  // memory of one picture serves the next and a failed load leaves the shown
  // picture as it was.
  Picture loaded;
  int processed = 0;
  for (int number = kFirstNumber; number <= kLastNumber; ++number) {
    currentFilePath = NumberedName(names.workDirectory, names.readPattern, number, ".bmp");
    const std::optional<std::string> onDisk = folder.Find(currentFilePath);
    if (!onDisk) continue;

    front.ShowName(FileNamePart(currentFilePath));
    LoadBmp(*onDisk, loaded);
    std::swap(shown.bitmap, loaded);
    shown.width = shown.bitmap.width();
    shown.height = shown.bitmap.height();
    front.ShowPicture();

    for (const Corner corner : kCorners) TestCorner(shown, fields, corner);
    const CropRect rect = Resultat(shown, fields);

    currentFilePath = NumberedName(names.workDirectory, names.writePattern, number, "");
    WriteCropFiles(shown, currentFilePath);
    ++processed;
    front.StepDone({number, *onDisk, rect, currentFilePath + ".bmp", currentFilePath + ".jpg"});
  }
  return processed;
}

}  // namespace pivex::engine
