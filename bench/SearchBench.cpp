// The four corner searches of one picture, as the series run makes them
// (SearchCorners), against one copy of its pixel memory, in-process on the
// engine's functions: once with the picture's marker colours, once with
// colours found nowhere in it.
//
// Usage: bench_search PICTURE.bmp HG HD BG BD [REPEATS]
// Prints one line: bytes memcpy_ms match_ms nomatch_ms (medians), then the
// same two searches made one corner at a time (SearchCorner).

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BmpReader.h"
#include "engine/CornerSearch.h"
#include "engine/PixelRead.h"
#include "engine/ShownPicture.h"

namespace pivex::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace
}  // namespace pivex::bench

int main(int argc, char** argv) {
  using namespace pivex::bench;
  using namespace pivex::engine;
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s PICTURE.bmp HG HD BG BD [REPEATS]\n", argv[0]);
    return 2;
  }
  const int repeats = argc == 7 ? std::atoi(argv[6]) : 31;
  ShownPicture shown;
  shown.Show(LoadBmp(argv[1]));
  const Picture& bitmap = shown.bitmap;
  const std::size_t bytes = bitmap.byteSize();

  std::array<std::string, 4> match, none;
  for (int c = 0; c < 4; ++c) match[c] = argv[2 + c];
  // Colours absent from the picture: checked by the search itself below.
  for (int c = 0; c < 4; ++c) none[c] = ColourText(0x010203 + c);

  const SearchOutcome farCorner[4] = {
      {shown.width, shown.height}, {0, shown.height}, {shown.width, 0}, {0, 0}};
  if (SearchCorners(shown, match) !=
      std::array<SearchOutcome, 4>{
          SearchCorner(shown, Corner::HG, match[0]), SearchCorner(shown, Corner::HD, match[1]),
          SearchCorner(shown, Corner::BG, match[2]), SearchCorner(shown, Corner::BD, match[3])}) {
    std::fprintf(stderr, "the four searches at once differ from one at a time\n");
    return 1;
  }
  for (int c = 0; c < 4; ++c) {
    if (SearchCorner(shown, kCorners[c], none[c]) != farCorner[c]) {
      std::fprintf(stderr, "colour %s is in the picture\n", none[c].c_str());
      return 1;
    }
    if (SearchCorner(shown, kCorners[c], match[c]) == farCorner[c]) {
      std::fprintf(stderr, "colour %s is not in the picture\n", match[c].c_str());
      return 1;
    }
  }

  std::vector<std::uint8_t> copy(bytes, 1);  // touched before timing
  std::vector<double> copyMs, matchMs, noneMs, matchEachMs, noneEachMs;
  std::int64_t sink = 0;
  for (int r = 0; r < repeats; ++r) {
    auto t0 = Clock::now();
    std::memcpy(copy.data(), bitmap.data(), bytes);
    auto t1 = Clock::now();
    sink += copy[static_cast<std::size_t>(r) % bytes];
    copyMs.push_back(Ms(t0, t1));

    t0 = Clock::now();
    sink += SearchCorners(shown, match)[0].x.value_or(0);
    t1 = Clock::now();
    matchMs.push_back(Ms(t0, t1));

    t0 = Clock::now();
    sink += SearchCorners(shown, none)[0].x.value_or(0);
    t1 = Clock::now();
    noneMs.push_back(Ms(t0, t1));

    t0 = Clock::now();
    for (int c = 0; c < 4; ++c) sink += SearchCorner(shown, kCorners[c], match[c]).x.value_or(0);
    t1 = Clock::now();
    matchEachMs.push_back(Ms(t0, t1));

    t0 = Clock::now();
    for (int c = 0; c < 4; ++c) sink += SearchCorner(shown, kCorners[c], none[c]).x.value_or(0);
    t1 = Clock::now();
    noneEachMs.push_back(Ms(t0, t1));
  }
  std::printf("%zu %.4f %.4f %.4f %.4f %.4f\n", bytes, Median(copyMs), Median(matchMs),
              Median(noneMs), Median(matchEachMs), Median(noneEachMs));
  return sink == 42 ? 3 : 0;  // keeps the work observable
}
