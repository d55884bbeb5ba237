// The four corner searches of one picture, as the series run makes them
// (SearchCorners), against one copy of its pixel memory, in-process on the
// engine's functions: once with the picture's marker colours, once with
// colours found nowhere in it.
//
// Usage: bench_search PICTURE.bmp HG HD BG BD [REPEATS]
// Prints one line: bytes memcpy_ms match_ms nomatch_ms (medians), then the
// same two searches made one corner at a time (SearchCorner).
//
// Usage: bench_search --formats [REPEATS]
// The same four searches on a screenshot-like 1920 x 1080 picture built in
// memory for each pixel format, at each level of vector code (scalar, SSE2,
// AVX2; SetSearchVectors): one line per format, found_ms and nothing_found_ms
// for each level (medians), then the same for reading the whole 24-bit
// picture as 32-bit words (the row reader's ReadWords).

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/formats/bmp/BmpReader.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/SearchVectors.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerSearch.h"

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

// A picture in `format` like a screenshot: a plain background, a band of
// busy "text" pixels from a few values, and, when `frame` is set, a
// rectangle's four corners in the marker value inside that band.
engine::Picture ScreenLike(const engine::PictureFormat& format, std::uint32_t background,
                           const std::vector<std::uint32_t>& busy, std::uint32_t marker,
                           bool frame) {
  constexpr std::int32_t kWidth = 1920, kHeight = 1080;
  engine::Picture picture(format, kWidth, kHeight);
  const unsigned bits = format.bitCount;
  const auto set = [&](std::int32_t x, std::int32_t y, std::uint32_t v) {
    std::uint8_t* row = picture.row(y);
    const auto ux = static_cast<std::size_t>(x);
    if (bits == 1) {
      const auto bit = static_cast<std::uint8_t>(0x80u >> (ux % 8));
      row[ux / 8] =
          static_cast<std::uint8_t>((v & 1u) ? (row[ux / 8] | bit) : (row[ux / 8] & ~bit));
    } else if (bits == 4) {
      const unsigned shift = ux % 2 ? 0 : 4;
      row[ux / 2] =
          static_cast<std::uint8_t>((row[ux / 2] & ~(0x0Fu << shift)) | ((v & 0x0Fu) << shift));
    } else {
      for (std::size_t i = 0; i < bits / 8; ++i)
        row[ux * (bits / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  };
  std::uint32_t seed = 12345;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      std::uint32_t v = background;
      // Text lines in the middle third: short runs of busy pixels.
      if (!busy.empty() && y > kHeight / 3 && y < 2 * kHeight / 3 && (y / 12) % 2 == 0 &&
          (x / 40) % 3 != 0) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 4 == 0) v = busy[(seed >> 20) % busy.size()];
      }
      set(x, y, v);
    }
  }
  if (frame) {
    for (const auto& [x, y] :
         {std::pair{300, 400}, std::pair{1650, 400}, std::pair{300, 700}, std::pair{1650, 700}})
      set(x, y, marker);
  }
  return picture;
}

// One line: the median time of `work` at each level of vector code, the
// levels taken in turn in each round so that the machine's load falls on all
// of them alike; "-" for a level the processor does not have.
template <class Work>
void Row(const std::string& name, int repeats, Work work) {
  using engine::Vectors;
  constexpr Vectors kLevels[] = {Vectors::Scalar, Vectors::Sse2, Vectors::Avx2};
  std::array<std::vector<double>, 3> ms;
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t l = 0; l < 3; ++l) {
      if (engine::SetSearchVectors(kLevels[l]), engine::SearchVectors() != kLevels[l]) continue;
      const auto t0 = Clock::now();
      work();
      ms[l].push_back(Ms(t0, Clock::now()));
    }
  }
  std::printf("%s", name.c_str());
  for (const std::vector<double>& m : ms) {
    if (m.empty())
      std::printf(" | -");
    else
      std::printf(" | %.3f", Median(m));
  }
  std::printf("\n");
}

int Formats(int repeats) {
  using namespace pivex::engine;
  const auto table = [](std::initializer_list<std::uint32_t> colours) {
    std::vector<TableColour> t;
    for (std::uint32_t c : colours)
      t.push_back(TableColour{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                              static_cast<std::uint8_t>(c >> 16)});
    return t;
  };
  const auto format = [](std::uint16_t bits, std::vector<TableColour> colours = {}) {
    PictureFormat f;
    f.bitCount = bits;
    f.colourTable = std::move(colours);
    return f;
  };
  const auto fields = [](std::uint16_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    PictureFormat f;
    f.bitCount = bits;
    f.compression = Compression::BitFields;
    f.redMask = r, f.greenMask = g, f.blueMask = b;
    return f;
  };
  struct Case {
    const char* name;
    PictureFormat format;
    std::uint32_t background;
    std::vector<std::uint32_t> busy;
    std::uint32_t marker;
  };
  const Case cases[] = {
      {"1 bit", format(1, table({0xFFFFFF, 0x0000FF})), 0, {}, 1},
      {"4 bits, one index", format(4, table({0xFFFFFF, 0, 0x808080, 0x0000FF})), 0, {1, 2}, 3},
      {"4 bits, two indices", format(4, table({0xFFFFFF, 0, 0x0000FF, 0x0000FF})), 0, {1}, 2},
      {"8 bits, one index", format(8, table({0xFFFFFF, 0, 0x808080, 0x0000FF})), 0, {1, 2}, 3},
      {"8 bits, two indices", format(8, table({0xFFFFFF, 0, 0x0000FF, 0x0000FF})), 0, {1}, 2},
      {"16 bits 5-5-5", format(16), 0x7FFF, {0, 0x4210}, 0x7C00},
      {"16 bits 5-6-5", fields(16, 0xF800, 0x07E0, 0x001F), 0xFFFF, {0, 0x8410}, 0xF800},
      {"24 bits", format(24), 0xFFFFFF, {0, 0x808080}, 0xFF0000},
      {"32 bits", format(32), 0xFFFFFF, {0, 0x808080}, 0xFF0000},
      {"32 bits, 10-10-10",
       fields(32, 0x3FF00000, 0x000FFC00, 0x000003FF),
       0x3FFFFFFF,
       {0, 0x20080200},
       0x3FF00000},
  };
  const Vectors before = SearchVectors();
  std::printf("format | scalar ms | sse2 ms | avx2 ms\n");
  std::int64_t sink = 0;
  for (const Case& c : cases) {
    ShownPicture found, nothing;
    found.Show(ScreenLike(c.format, c.background, c.busy, c.marker, true));
    nothing.Show(ScreenLike(c.format, c.background, c.busy, c.marker, false));
    const std::string marker = ColourText(ReadPixel(found.bitmap, 300, 400));
    const std::array<std::string, 4> texts = {marker, marker, marker, marker};
    if (SearchCorner(found, Corner::HG, marker) != SearchOutcome{300, 400} ||
        SearchCorner(nothing, Corner::HG, marker) != SearchOutcome{1920, 1080}) {
      std::fprintf(stderr, "%s: the marker is not where it was put\n", c.name);
      return 1;
    }
    for (const auto& [shown, what] :
         {std::pair{&found, "found"}, std::pair{&nothing, "nothing found"}}) {
      Row(std::string(c.name) + ", " + what, repeats,
          [&] { sink += SearchCorners(*shown, texts)[0].x.value_or(0); });
      if (c.format.bitCount != 24) continue;
      // The searches one corner at a time, as the Test buttons make them:
      // the AVX2 level has no one pass there.
      Row(std::string(c.name) + ", one corner at a time, " + what, repeats, [&] {
        for (const Corner corner : kCorners)
          sink += SearchCorner(*shown, corner, marker).x.value_or(0);
      });
    }
    if (c.format.bitCount == 24) {
      // The picture read as words, as the window's screen takes it.
      std::vector<std::uint32_t> words(static_cast<std::size_t>(found.bitmap.width()));
      Row("24 bits read as words", repeats, [&] {
        const BgrRowReader reader(found.bitmap);
        for (std::int32_t y = 0; y < found.bitmap.height(); ++y)
          reader.ReadWords(y, 0, found.bitmap.width(), words.data());
        sink += words.back();
      });
    }
  }
  SetSearchVectors(before);
  return sink == 42 ? 3 : 0;
}

}  // namespace
}  // namespace pivex::bench

int main(int argc, char** argv) {
  using namespace pivex::bench;
  using namespace pivex::engine;
  if (argc >= 2 && std::strcmp(argv[1], "--formats") == 0)
    return Formats(argc >= 3 ? std::atoi(argv[2]) : 21);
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
