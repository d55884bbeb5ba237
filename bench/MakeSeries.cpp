// Makes a series of synthetic screenshots for the benchmark: a desktop with a
// wallpaper and a task bar, and a window whose four corners carry small blocks
// of four marker colours found nowhere else in the picture. The window, and
// so the markers, move by a few pixels from one picture to the next, and its
// content (text lines, a photo, buttons) changes, as in a real series.
//
// Usage: bench_make_series DIR WIDTH HEIGHT BITS COUNT SEED [bmp|png]
//   BITS is 24 (true colour) or 8 (a 256-colour table).
//   png writes the same pictures as PNG files (RGB, or a palette for 8 bits)
//   as a screenshot tool saves them by default: zlib level 6, the filters
//   chosen row by row for RGB, none for a palette (libpng's defaults).
// Writes DIR/ECRAN01.bmp.. (or .png) and DIR/manifest.txt:
//   colour HG|HD|BG|BD <colour text>
//   picture <n> <left> <top> <right> <bottom> <hgx> <hgy> <hdx> <hdy> <bgx> <bgy> <bdx> <bdy>
// where left..bottom is the crop rectangle that the four searches give.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <spng.h>

#include "engine/picture/Picture.h"
#include "screenshots/Screenshot.h"

namespace pivex::bench {
namespace {

using screenshots::Blue;
using screenshots::Canvas;
using screenshots::ColourValue;
using screenshots::Green;
using screenshots::MakeRgb;
using screenshots::Red;
using screenshots::Rgb;

// Marker colours: HG, HD, BG, BD.
constexpr std::array<Rgb, 4> kMarkers = {MakeRgb(250, 2, 251), MakeRgb(3, 251, 249),
                                         MakeRgb(251, 249, 4), MakeRgb(5, 6, 250)};
constexpr int kMarkerSize = 4;

std::uint8_t Clamp(double v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Glyphs: 64 random shapes of 7 x 12 cells, shared by every picture.
struct Font {
  static constexpr int kW = 7, kH = 12;
  std::array<std::array<std::uint8_t, kW * kH>, 64> glyphs{};
  explicit Font(std::mt19937& rng) {
    std::uniform_int_distribution<int> d(0, 99);
    for (auto& g : glyphs)
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const bool body = y >= 2 && y < 10 && x >= 1 && x < 6;
          const int v = d(rng);
          // 0 blank, 1 full ink, 2 and 3 the smoothed edge shades.
          g[y * kW + x] = static_cast<std::uint8_t>(!body    ? 0
                                                    : v < 45 ? 1
                                                    : v < 60 ? 2
                                                    : v < 70 ? 3
                                                             : 0);
        }
  }
};

void DrawText(Canvas& c, const Font& font, int x0, int y0, int x1, int y1, int scale, Rgb ink,
              Rgb paper, std::mt19937& rng) {
  const int lineH = 18 * scale, glyphW = Font::kW * scale;
  std::uniform_int_distribution<int> glyph(0, 63), word(2, 9), lineLen(20, 100);
  const Rgb shade2 =
      MakeRgb(Clamp((Red(ink) + Red(paper)) / 2.0), Clamp((Green(ink) + Green(paper)) / 2.0),
              Clamp((Blue(ink) + Blue(paper)) / 2.0));
  const Rgb shade3 = MakeRgb(Clamp((Red(ink) + 3.0 * Red(paper)) / 4),
                             Clamp((Green(ink) + 3.0 * Green(paper)) / 4),
                             Clamp((Blue(ink) + 3.0 * Blue(paper)) / 4));
  for (int ly = y0; ly + lineH <= y1; ly += lineH) {
    const int right = std::min(x1, x0 + lineLen(rng) * (x1 - x0) / 100);
    int x = x0;
    while (x + glyphW <= right) {
      const int letters = word(rng);
      for (int i = 0; i < letters && x + glyphW <= right; ++i, x += glyphW) {
        const auto& g = font.glyphs[static_cast<std::size_t>(glyph(rng))];
        for (int gy = 0; gy < Font::kH * scale; ++gy)
          for (int gx = 0; gx < glyphW; ++gx) {
            const std::uint8_t v = g[(gy / scale) * Font::kW + gx / scale];
            if (v == 0) continue;
            c.Set(x + gx, ly + 3 * scale + gy, v == 1 ? ink : v == 2 ? shade2 : shade3);
          }
      }
      x += glyphW;  // the space
    }
  }
}

void DrawPhoto(Canvas& c, int x0, int y0, int x1, int y1, double phase, std::mt19937& rng) {
  std::uniform_int_distribution<int> noise(-6, 6);
  const double w = x1 - x0, h = y1 - y0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const double u = (x - x0) / w, v = (y - y0) / h;
      const double s1 = std::sin(9.0 * u + 4.0 * v + phase), s2 = std::sin(13.0 * v - 5.0 * u);
      const double s3 = std::sin(31.0 * (u + v) + 2.0 * phase);
      const std::uint8_t red = Clamp(120 + 70 * s1 + 25 * s3 + noise(rng));
      const std::uint8_t green = Clamp(140 + 50 * s2 + 30 * s1 + noise(rng));
      c.Set(x, y, MakeRgb(red, green, Clamp(90 + 60 * s3 - 20 * s2 + noise(rng))));
    }
}

struct MarkerPlace {
  std::array<int, 4> x{}, y{};  // the position each search finds
};

// Draws picture `number`; returns where its markers are.
MarkerPlace Draw(Canvas& c, const Font& font, int number, unsigned seed) {
  std::mt19937 rng(seed * 1000u + static_cast<unsigned>(number));
  const int scale = std::max(1, c.width() / 1920);
  std::uniform_int_distribution<int> shift(-10 * scale, 10 * scale), nudge(-2, 2);

  // Wallpaper: a smooth diagonal gradient with a little grain.
  std::uniform_int_distribution<int> grain(-3, 3);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const double t = (x + y) / static_cast<double>(c.width() + c.height());
      const std::uint8_t red = Clamp(30 + 60 * t + grain(rng));
      const std::uint8_t green = Clamp(70 + 50 * t + grain(rng));
      c.Set(x, y, MakeRgb(red, green, Clamp(120 + 80 * t + grain(rng))));
    }
  // Task bar with icons.
  const int barH = 40 * scale;
  c.Fill(0, c.height() - barH, c.width(), c.height(), MakeRgb(32, 32, 36));
  for (int i = 0; i < 12; ++i) {
    const int x = 60 * scale + i * 48 * scale;
    c.Fill(x, c.height() - barH + 6 * scale, x + 28 * scale, c.height() - 6 * scale,
           MakeRgb(static_cast<unsigned>(40 + 17 * i), static_cast<unsigned>(200 - 13 * i), 180));
  }

  // The window: about 1366 x 768 for a 1920 x 1080 screen.
  const int winW = 1366 * c.width() / 1920, winH = 768 * c.height() / 1080;
  const int left = (c.width() - winW) / 2 + shift(rng), top = (c.height() - winH) / 2 + shift(rng);
  const int right = left + winW, bottom = top + winH;
  c.Fill(left - 1, top - 1, right + 1, bottom + 1, MakeRgb(100, 100, 110));  // frame
  c.Fill(left, top, right, top + 30 * scale, MakeRgb(40, 90, 170));          // title bar
  DrawText(c, font, left + 10 * scale, top + 6 * scale, left + winW / 3, top + 26 * scale, scale,
           MakeRgb(255, 255, 255), MakeRgb(40, 90, 170), rng);
  c.Fill(left, top + 30 * scale, right, bottom, MakeRgb(255, 255, 255));
  const int clientTop = top + 40 * scale;
  const int photoX = left + winW * 6 / 10, photoY = clientTop + 10 * scale;
  DrawText(c, font, left + 12 * scale, clientTop, photoX - 20 * scale, bottom - 60 * scale, scale,
           MakeRgb(20, 20, 20), MakeRgb(255, 255, 255), rng);
  DrawPhoto(c, photoX, photoY, right - 12 * scale, photoY + winH / 2, 0.37 * number, rng);
  DrawText(c, font, photoX, photoY + winH / 2 + 10 * scale, right - 12 * scale, bottom - 60 * scale,
           scale, MakeRgb(60, 60, 140), MakeRgb(255, 255, 255), rng);
  for (int i = 0; i < 3; ++i) {
    const int bx = right - (i + 1) * 110 * scale;
    c.Fill(bx, bottom - 45 * scale, bx + 95 * scale, bottom - 15 * scale, MakeRgb(120, 120, 120));
    c.Fill(bx + 1, bottom - 44 * scale, bx + 95 * scale - 1, bottom - 16 * scale,
           MakeRgb(225, 225, 228));
  }

  // No content pixel may take a marker colour.
  for (Rgb& p : c.pixels())
    for (const Rgb& m : kMarkers)
      if (p == m) p ^= 1;  // the blue channel's lowest bit

  // Marker blocks: the searched pixel is the block's outer corner.
  MarkerPlace place;
  place.x = {left + nudge(rng), right + nudge(rng), left + nudge(rng), right + nudge(rng)};
  place.y = {top + nudge(rng), top + nudge(rng), bottom + nudge(rng), bottom + nudge(rng)};
  for (int m = 0; m < 4; ++m) {
    const bool leftSide = m == 0 || m == 2, topSide = m == 0 || m == 1;
    const int x0 = leftSide ? place.x[m] : place.x[m] - kMarkerSize + 1;
    const int y0 = topSide ? place.y[m] : place.y[m] - kMarkerSize + 1;
    c.Fill(x0, y0, x0 + kMarkerSize, y0 + kMarkerSize, kMarkers[m]);
  }
  return place;
}

// The 8-bit table: a 6 x 7 x 6 colour cube, then the four marker colours.
std::vector<Rgb> Palette() {
  std::vector<Rgb> table;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int b = 0; b < 6; ++b)
        table.push_back(MakeRgb(static_cast<unsigned>(r * 51), static_cast<unsigned>(g * 85 / 2),
                                static_cast<unsigned>(b * 51)));
  for (const Rgb& m : kMarkers) table.push_back(m);
  return table;
}

std::uint8_t PaletteIndex(Rgb p) {
  for (std::size_t m = 0; m < kMarkers.size(); ++m)
    if (p == kMarkers[m]) return static_cast<std::uint8_t>(252 + m);
  const unsigned r = (Red(p) + 25) / 51, g = (Green(p) * 6 + 127) / 255, b = (Blue(p) + 25) / 51;
  return static_cast<std::uint8_t>((r * 7 + g) * 6 + b);
}

// The picture as the program's own BMP writer writes it, 96 dots per inch.
bool WriteBmp(const std::string& path, const Canvas& c, int bits) {
  engine::PictureFormat format;
  format.xPelsPerMeter = format.yPelsPerMeter = 3780;
  const std::vector<std::uint8_t> b = screenshots::BmpFileBytes(
      bits == 8 ? screenshots::IndexedPicture(c, Palette(), PaletteIndex, format)
                : screenshots::TrueColourPicture(c, format));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

int WritePngBytes(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + length);
  return 0;
}

// The picture as a PNG file: 8-bit RGB (colour type 2), or 8-bit palette
// indices (colour type 3) through the same table and mapping as the BMP's.
bool WritePng(const std::string& path, const Canvas& c, int bits) {
  std::vector<std::uint8_t> file;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx) return false;
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(c.width());
  ihdr.height = static_cast<std::uint32_t>(c.height());
  ihdr.bit_depth = 8;
  ihdr.color_type = bits == 8 ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
  int r = spng_set_png_stream(ctx, WritePngBytes, &file);
  if (r == 0) r = spng_set_ihdr(ctx, &ihdr);
  if (r == 0 && bits == 8) {
    spng_plte plte{};
    const std::vector<Rgb> table = Palette();
    plte.n_entries = static_cast<std::uint32_t>(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      plte.entries[i].red = static_cast<std::uint8_t>(Red(table[i]));
      plte.entries[i].green = static_cast<std::uint8_t>(Green(table[i]));
      plte.entries[i].blue = static_cast<std::uint8_t>(Blue(table[i]));
    }
    r = spng_set_plte(ctx, &plte);
  }
  // The library's own filter choice: row by row for RGB, none for palette
  // indices, as libpng chooses by default.
  if (r == 0) r = spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 6);
  const std::size_t rowBytes = static_cast<std::size_t>(c.width()) * (bits == 8 ? 1 : 3);
  std::vector<std::uint8_t> row(rowBytes);
  if (r == 0)
    r = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  for (std::int32_t y = 0; r == 0 && y < c.height(); ++y) {
    for (std::int32_t x = 0; x < c.width(); ++x) {
      const Rgb p = c.At(x, y);
      if (bits == 8) {
        row[static_cast<std::size_t>(x)] = PaletteIndex(p);
      } else {
        std::uint8_t* q = &row[3 * static_cast<std::size_t>(x)];
        q[0] = static_cast<std::uint8_t>(Red(p));
        q[1] = static_cast<std::uint8_t>(Green(p));
        q[2] = static_cast<std::uint8_t>(Blue(p));
      }
    }
    r = spng_encode_row(ctx, row.data(), rowBytes);
    if (r == SPNG_EOI) r = y == c.height() - 1 ? 0 : r;
  }
  spng_ctx_free(ctx);
  if (r != 0) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

// The position each corner's search finds, by the scan orders themselves, to
// check the markers are where the manifest says. Columns outer, rows inner.
MarkerPlace Search(Canvas& c) {
  MarkerPlace found;
  for (int m = 0; m < 4; ++m) {
    const bool fromLeft = m == 0 || m == 2, fromTop = m == 0 || m == 1;
    bool hit = false;
    for (int i = 0; i < c.width() && !hit; ++i) {
      const int x = fromLeft ? i : c.width() - 1 - i;
      for (int j = 0; j < c.height() && !hit; ++j) {
        const int y = fromTop ? j : c.height() - 1 - j;
        if (c.At(x, y) == kMarkers[m]) found.x[m] = x, found.y[m] = y, hit = true;
      }
    }
    if (!hit) found.x[m] = found.y[m] = -1;
  }
  return found;
}

}  // namespace
}  // namespace pivex::bench

int main(int argc, char** argv) {
  using namespace pivex::bench;
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: %s DIR WIDTH HEIGHT BITS COUNT SEED [bmp|png]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  const int bits = std::atoi(argv[4]), count = std::atoi(argv[5]);
  const unsigned seed = static_cast<unsigned>(std::atoi(argv[6]));
  const std::string type = argc == 8 ? argv[7] : "bmp";
  if (width < 640 || height < 480 || (bits != 8 && bits != 24) || count < 1 || count > 99 ||
      (type != "bmp" && type != "png")) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  Canvas canvas(width, height);
  std::mt19937 fontRng(seed);
  const Font font(fontRng);

  std::string manifest;
  const char* names[] = {"HG", "HD", "BG", "BD"};
  for (int m = 0; m < 4; ++m) {
    char line[64];
    std::snprintf(line, sizeof line, "colour %s %d\n", names[m], ColourValue(kMarkers[m]));
    manifest += line;
  }
  for (int n = 1; n <= count; ++n) {
    const MarkerPlace place = Draw(canvas, font, n, seed);
    if (n <= 2) {  // the scan orders agree with the placement; checked on the first pictures
      const MarkerPlace found = Search(canvas);
      if (found.x != place.x || found.y != place.y) {
        std::fprintf(stderr, "picture %d: markers not where they were drawn\n", n);
        return 1;
      }
    }
    const int left = std::min(place.x[0], place.x[2]), top = std::min(place.y[0], place.y[1]);
    const int right = std::max(place.x[3], place.x[1]), bottom = std::max(place.y[3], place.y[2]);
    char name[32];
    std::snprintf(name, sizeof name, "/ECRAN%02d.%s", n, type.c_str());
    if (!(type == "png" ? WritePng(dir + name, canvas, bits)
                        : WriteBmp(dir + name, canvas, bits))) {
      std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), name);
      return 1;
    }
    char line[160];
    std::snprintf(line, sizeof line, "picture %d %d %d %d %d %d %d %d %d %d %d %d %d\n", n, left,
                  top, right, bottom, place.x[0], place.y[0], place.x[1], place.y[1], place.x[2],
                  place.y[2], place.x[3], place.y[3]);
    manifest += line;
  }
  std::FILE* f = std::fopen((dir + "/manifest.txt").c_str(), "w");
  if (!f || std::fputs(manifest.c_str(), f) < 0 || std::fclose(f) != 0) return 1;
  return 0;
}
