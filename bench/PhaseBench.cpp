// Where the time of the series run goes, phase by phase, measured in-process
// on the engine's functions in the run's own order, one thread, buffers
// reused from picture to picture as the run reuses them.
//
// Usage: bench_phases DIR HG HD BG BD
// Writes DIR/PhaseECRANnn.bmp and .jpg; prints one line per phase: name and
// milliseconds per picture.

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/crop/Crop.h"
#include "engine/files/FileWrite.h"
#include "engine/formats/bmp/BmpReader.h"
#include "engine/formats/bmp/BmpWriter.h"
#include "engine/formats/jpeg/JpegWriter.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/search/CornerSearch.h"
#include "engine/series/SeriesFolder.h"
#include "engine/series/SeriesNaming.h"

int main(int argc, char** argv) {
  using namespace pivex::engine;
  using Clock = std::chrono::steady_clock;
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DIR HG HD BG BD\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  CornerTexts fields;
  for (int c = 0; c < 4; ++c) fields.SetP(kCorners[c], argv[2 + c]);

  enum Phase {
    kFind,
    kLoad,
    kSearch,
    kCrop,
    kBmpEncode,
    kBmpWrite,
    kJpegEncode,
    kJpegWrite,
    kCount
  };
  const char* names[kCount] = {"find",       "load",      "search",      "crop",
                               "bmp-encode", "bmp-write", "jpeg-encode", "jpeg-write"};
  double total[kCount] = {};
  int pictures = 0;

  ShownPicture shown;
  Picture loaded;
  std::vector<std::uint8_t> bmp, jpeg;
  const SeriesFolder folder(dir);
  for (int n = 1; n <= 99; ++n) {
    auto t = Clock::now();
    auto lap = [&](Phase p) {
      const auto now = Clock::now();
      total[p] += std::chrono::duration<double, std::milli>(now - t).count();
      t = now;
    };
    const std::optional<std::string> path =
        folder.Find(NumberedName(dir, "ECRANxx.BMP", n, ".bmp"));
    lap(kFind);
    if (!path) continue;
    LoadBmp(*path, loaded);
    std::swap(shown.bitmap, loaded);
    shown.width = shown.bitmap.width();
    shown.height = shown.bitmap.height();
    lap(kLoad);
    // As the series run makes them: the four at once.
    const std::array<SearchOutcome, 4> outcomes = SearchCorners(shown, PTexts(fields));
    for (const Corner c : kCorners) WriteOutcome(fields, c, outcomes[static_cast<std::size_t>(c)]);
    lap(kSearch);
    Resultat(shown, fields);
    lap(kCrop);
    EncodeBmp(shown.bitmap, shown.width, shown.height, bmp);
    lap(kBmpEncode);
    const std::string base = NumberedName(dir, "PhaseECRANxx.BMP", n, "");
    WriteFileReplacing(base + ".bmp", bmp);
    lap(kBmpWrite);
    EncodeJpeg(shown.bitmap, shown.width, shown.height, jpeg);
    lap(kJpegEncode);
    WriteFileReplacing(base + ".jpg", jpeg);
    lap(kJpegWrite);
    ++pictures;
  }
  if (pictures == 0) return 1;
  for (int p = 0; p < kCount; ++p) std::printf("%s %.3f\n", names[p], total[p] / pictures);
  return 0;
}
