// pivex-example-series FOLDER: writes a small series of screenshot-like BMP
// pictures, ECRAN01.bmp to ECRAN05.bmp, and a README.txt that tells how to
// crop them. Four pixels of pure colours frame the part to keep in each
// picture, at slightly different places from one picture to the next.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/files/FileWrite.h"
#include "engine/picture/PixelRead.h"
#include "engine/series/SeriesNaming.h"
#include "screenshots/Screenshot.h"

namespace pivex::cli {

namespace {

// The README text spells out 800 x 600, and the windows of kShots are placed to fit this size, so
// a change here has to reach both.
constexpr std::int32_t kWidth = 800;
constexpr std::int32_t kHeight = 600;

using screenshots::Canvas;
using screenshots::ColourValue;
using screenshots::Rgb;

// The corner markers: HG, HD, BG, BD. No other pixel has these colours.
constexpr std::array<Rgb, 4> kMarkerColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF};
// These two arrays run parallel to kMarkerColours, with index 0 to 3 for HG, HD, BG, BD.
// Shot::Markers and the option names in Readme follow the same order.
constexpr std::array<const char*, 4> kMarkerNames = {"rouge", "vert", "bleu", "magenta"};
constexpr std::array<const char*, 4> kCornerTitles = {"HG, haut gauche", "HD, haut droit",
                                                      "BG, bas gauche", "BD, bas droit"};

struct Point {
  std::int32_t x;
  std::int32_t y;
};

// One picture of the series: the part to keep spans left..right, top..bottom;
// the top-right marker sits `hdDown` rows below the top, the bottom-left one
// `bgRight` columns right of the left edge.
struct Shot {
  std::int32_t left, top, right, bottom;
  std::int32_t hdDown, bgRight;
  std::uint16_t bitCount;
  std::uint32_t seed;

  // The points come in the order of kMarkerColours, as Main pairs the two by index. The first shot
  // gives (150, 140), (650, 140 + 2), (150 + 3, 470) and (650, 470).
  std::array<Point, 4> Markers() const {
    return {Point{left, top}, Point{right, top + hdDown}, Point{left + bgRight, bottom},
            Point{right, bottom}};
  }
};

// Readme names the third and fifth pictures as those of 256 colours and prints the marker
// positions of the first. With the window drawn from left - 110 and top - 110 and 700 x 520 in
// size, the fourth shot reaches furthest, to column 750 and row 560, still above the task bar at
// row 570.
constexpr std::array<Shot, 5> kShots = {{
    {150, 140, 650, 470, 2, 3, 24, 11},
    {156, 146, 655, 474, 1, 2, 24, 23},
    {144, 133, 641, 463, 3, 1, 8, 37},
    {160, 150, 662, 480, 0, 4, 24, 41},
    {148, 137, 646, 467, 2, 0, 8, 53},
}};

// A linear congruential generator whose unsigned state wraps modulo 2^32. The same seed gives the
// same numbers, so the series comes out alike on each run.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  // Both ends are included: Between(3, 11) takes the remainder by 9, 0 to 8, and adds 3. The shift
  // drops the low bits, which repeat after short cycles in such a generator. `high` must not be
  // below `low`, since high = low - 1 would divide by zero.
  std::int32_t Between(std::int32_t low, std::int32_t high) {
    state_ = state_ * 1664525u + 1013904223u;
    return low +
           static_cast<std::int32_t>((state_ >> 8) % static_cast<std::uint32_t>(high - low + 1));
  }

 private:
  std::uint32_t state_;
};

// Blends channel by channel in signed arithmetic, because cb - ca can be negative. Step 0 gives
// `a` and step == steps gives `b` exactly; for red going from 10 to 166, step 15 of 31 gives 10 +
// 156 * 15 / 31 = 85. `steps` must not be zero.
Rgb Mix(Rgb a, Rgb b, int step, int steps) {
  Rgb out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    out |= static_cast<Rgb>(ca + (cb - ca) * step / steps) << shift;
  }
  return out;
}

// A line of "words": dark stripes 7 pixels high, as small text looks from afar.
void TextLine(Canvas& canvas, Random& random, std::int32_t x0, std::int32_t x1, std::int32_t y,
              Rgb colour) {
  for (std::int32_t x = x0; x < x1;) {
    // A word is 18 to 66 pixels wide, cut short at x1 so that the line never passes its end. The
    // number of draws depends on the widths drawn, so a change here shifts what is drawn later in
    // the picture.
    const std::int32_t word = std::min(random.Between(3, 11) * 6, x1 - x);
    canvas.Fill(x, y, x + word, y + 7, colour);
    x += word + 5;
  }
}

// Paints from back to front, each part over the ones before it. One generator serves the whole
// picture, so adding, removing or moving a draw changes the random sizes that follow. None of the
// colours may equal a marker's, which Main checks afterwards.
void DrawShot(Canvas& canvas, const Shot& shot) {
  Random random(shot.seed);
  constexpr Rgb kFace = 0xD4D0C8, kLight = 0xF4F2EE, kShadow = 0x808080, kText = 0x1E1E1E;

  // Desktop and task bar.
  canvas.Fill(0, 0, kWidth, kHeight, 0x3A6EA5);
  canvas.Fill(0, kHeight - 30, kWidth, kHeight, kFace);
  canvas.Fill(0, kHeight - 30, kWidth, kHeight - 29, kLight);
  canvas.Fill(4, kHeight - 26, 64, kHeight - 4, 0xC8C4BC);
  canvas.Frame(4, kHeight - 26, 64, kHeight - 4, kLight, kShadow);
  canvas.Fill(12, kHeight - 19, 56, kHeight - 12, kText);
  canvas.Fill(kWidth - 70, kHeight - 24, kWidth - 6, kHeight - 6, 0xC6C2BA);
  canvas.Fill(kWidth - 58, kHeight - 19, kWidth - 18, kHeight - 12, kText);

  // The window, placed around the part to keep.
  const std::int32_t wx = shot.left - 110, wy = shot.top - 110;
  const std::int32_t wr = wx + 700, wb = wy + 520;
  canvas.Fill(wx, wy, wr, wb, kFace);
  canvas.Frame(wx, wy, wr, wb, kLight, 0x404040);
  // Title bar: a gradient, an icon, the title and three buttons.
  constexpr int kSteps = 32;
  // A band starts where the one before it ended, so rounding leaves no gap: 696 columns over 32
  // steps make bands of 21 or 22. Mixing over kSteps - 1 lets the last band reach the end colour.
  for (int step = 0; step < kSteps; ++step) {
    const std::int32_t x0 = wx + 2 + (wr - wx - 4) * step / kSteps;
    const std::int32_t x1 = wx + 2 + (wr - wx - 4) * (step + 1) / kSteps;
    canvas.Fill(x0, wy + 2, x1, wy + 24, Mix(0x0A246A, 0xA6CAF0, step, kSteps - 1));
  }
  canvas.Fill(wx + 6, wy + 5, wx + 22, wy + 21, 0xE8B830);
  TextLine(canvas, random, wx + 30, wx + 260, wy + 9, 0xF8F8F8);
  for (int b = 0; b < 3; ++b) {
    const std::int32_t bx = wr - 62 + b * 19;
    canvas.Fill(bx, wy + 5, bx + 17, wy + 21, kFace);
    canvas.Frame(bx, wy + 5, bx + 17, wy + 21, kLight, kShadow);
    canvas.Fill(bx + 4, wy + 14, bx + 13, wy + 16, kText);
  }
  // Menu bar and tool bar.
  for (std::int32_t x = wx + 8; x < wx + 330;) {
    const std::int32_t word = random.Between(4, 9) * 6;
    canvas.Fill(x, wy + 31, x + word, wy + 38, kText);
    x += word + 14;
  }
  canvas.Fill(wx + 2, wy + 45, wr - 2, wy + 46, kShadow);
  for (int i = 0; i < 12; ++i) {
    // The icons form three groups, with 10 more pixels before the fifth and the tenth: icon 4
    // starts at wx + 8 + 112 + 10 = wx + 130.
    const std::int32_t ix = wx + 8 + i * 28 + (i >= 4 ? 10 : 0) + (i >= 9 ? 10 : 0);
    static constexpr std::array<Rgb, 6> kIcons = {0x5B7DB1, 0xC9A227, 0x6A9955,
                                                  0xB55B5B, 0x7F6BA8, 0x4AA3A3};
    canvas.Fill(ix, wy + 50, ix + 22, wy + 72, kIcons[static_cast<std::size_t>(i) % kIcons.size()]);
    canvas.Frame(ix, wy + 50, ix + 22, wy + 72, kLight, kShadow);
  }
  // Client area: a side list and the document.
  const std::int32_t cy = wy + 78, cb = wb - 22;
  canvas.Fill(wx + 4, cy, wr - 4, cb, 0xFFFFFF);
  canvas.Frame(wx + 4, cy, wr - 4, cb, kShadow, kLight);
  canvas.Fill(wx + 5, cy + 1, wx + 100, cb - 1, 0xF0F0F0);
  canvas.Fill(wx + 100, cy + 1, wx + 101, cb - 1, 0xC0C0C0);
  for (std::int32_t y = cy + 8; y + 7 < cb - 4; y += 16) {
    canvas.Fill(wx + 12, y, wx + 19, y + 7, 0x9C9C9C);
    canvas.Fill(wx + 24, y, wx + 24 + random.Between(5, 11) * 6, y + 7, 0x3C3C3C);
  }
  // Scroll bar.
  canvas.Fill(wr - 21, cy + 1, wr - 5, cb - 1, 0xE6E4E0);
  canvas.Fill(wr - 20, cy + 40, wr - 6, cy + 120, kFace);
  canvas.Frame(wr - 20, cy + 40, wr - 6, cy + 120, kLight, kShadow);
  // Text around the part to keep.
  for (std::int32_t y = cy + 8; y + 7 < shot.top - 4; y += 14) {
    TextLine(canvas, random, wx + 112, wr - 30, y, kText);
  }
  for (std::int32_t y = shot.bottom + 10; y + 7 < cb - 4; y += 14) {
    TextLine(canvas, random, wx + 112, wr - 30, y, kText);
  }

  // The part to keep: a framed panel with a heading, a bar chart and a legend.
  const std::int32_t px0 = shot.left + 2, py0 = shot.top + 4;
  const std::int32_t px1 = shot.right - 2, py1 = shot.bottom - 2;
  canvas.Fill(px0, py0, px1, py1, 0xFBFAF5);
  canvas.Frame(px0, py0, px1, py1, 0x8A8A8A, 0x8A8A8A);
  canvas.Fill(px0 + 1, py0 + 1, px1 - 1, py0 + 24, 0xDCE6F2);
  TextLine(canvas, random, px0 + 10, px0 + 220, py0 + 9, 0x17365D);
  const std::int32_t ax = px0 + 40, ay = py1 - 60;
  canvas.Fill(ax, py0 + 40, ax + 2, ay, 0x404040);
  canvas.Fill(ax, ay, px1 - 20, ay + 2, 0x404040);
  for (std::int32_t y = py0 + 50; y < ay; y += 40)
    canvas.Fill(ax + 2, y, px1 - 20, y + 1, 0xD9D9D9);
  static constexpr std::array<Rgb, 4> kSeries = {0x4F81BD, 0xC0504D, 0x9BBB59, 0x8064A2};
  // For the first shot ax is 192 and px1 is 648, so a group takes 426 / 6 = 71 columns. Its four
  // bars start 0, 14, 29 and 44 columns in, each 12 wide.
  const std::int32_t groupWidth = (px1 - 20 - ax - 10) / 6;
  for (int group = 0; group < 6; ++group) {
    for (int s = 0; s < 4; ++s) {
      const std::int32_t bx = ax + 12 + group * groupWidth + s * (groupWidth - 12) / 4;
      // The tallest bar ends 60 rows below the panel's top, clear of the heading. For the first
      // shot the range is 30 to 408 - 144 - 60 = 204; a much lower panel would turn the range
      // round, which Between cannot take.
      const std::int32_t height = random.Between(30, ay - py0 - 60);
      canvas.Fill(bx, ay - height, bx + (groupWidth - 12) / 4 - 2, ay,
                  kSeries[static_cast<std::size_t>(s)]);
    }
    canvas.Fill(ax + 16 + group * groupWidth, ay + 8, ax + 16 + group * groupWidth + 30, ay + 14,
                0x595959);
  }
  for (int s = 0; s < 4; ++s) {
    const std::int32_t lx = ax + 20 + s * 110;
    canvas.Fill(lx, py1 - 28, lx + 10, py1 - 18, kSeries[static_cast<std::size_t>(s)]);
    canvas.Fill(lx + 16, py1 - 26, lx + 16 + random.Between(6, 12) * 6, py1 - 20, 0x404040);
  }

  // Status bar.
  canvas.Fill(wx + 8, wb - 15, wx + 160, wb - 8, 0x3C3C3C);
  canvas.Fill(wr - 120, wb - 19, wr - 119, wb - 4, kShadow);
  canvas.Fill(wr - 110, wb - 15, wr - 40, wb - 8, 0x3C3C3C);
}

void WriteText(const std::string& path, const std::string& text) {
  engine::WriteFileReplacing(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The positions and colours are computed from the first shot and kMarkerColours, so the commands
// shown fit ECRAN01.bmp. The picture size, the count and the list of 256-colour pictures are fixed
// text, to be kept in step with kShots by hand.
std::string Readme() {
  const auto markers = kShots[0].Markers();
  const auto position = [&](std::size_t corner) {
    return std::to_string(markers[corner].x) + "," + std::to_string(markers[corner].y);
  };
  std::string text =
      "Série d'exemple de Vignolet d'Image\n"
      "===================================\n"
      "\n"
      "ECRAN01.bmp à ECRAN05.bmp sont cinq copies d'écran de 800 x 600 pixels\n"
      "(ECRAN03.bmp et ECRAN05.bmp en 256 couleurs, les autres en couleurs vraies).\n"
      "Dans chacune, quatre pixels de couleur pure encadrent la partie à garder, un\n"
      "graphique, à des places un peu différentes d'une image à l'autre :\n"
      "\n";
  for (std::size_t corner = 0; corner < 4; ++corner) {
    char line[160];
    // The temporary strings behind the c_str() calls live until the end of this statement, long
    // enough for snprintf to copy them.
    std::snprintf(line, sizeof line, "  %-16s %-8s texte de couleur %-9s dans ECRAN01.bmp en %s\n",
                  kCornerTitles[corner], kMarkerNames[corner],
                  engine::ColourText(ColourValue(kMarkerColours[corner])).c_str(),
                  position(corner).c_str());
    text += line;
  }
  text +=
      "\n"
      "Pour détourer la série, depuis le dossier de construction (build) :\n"
      "\n"
      "  bin/pivex-batch --hg " +
      position(0) + " --hd " + position(1) + " --bg " + position(2) + " --bd " + position(3) +
      " bin/exemple/ECRAN01.bmp\n"
      "\n"
      "ou, en donnant les couleurs elles-mêmes :\n"
      "\n"
      "  bin/pivex-batch";
  for (std::size_t corner = 0; corner < 4; ++corner) {
    static constexpr std::array<const char*, 4> kOptions = {" --hg-colour ", " --hd-colour ",
                                                            " --bg-colour ", " --bd-colour "};
    text += kOptions[corner] + engine::ColourText(ColourValue(kMarkerColours[corner]));
  }
  text +=
      " bin/exemple/ECRAN01.bmp\n"
      "\n"
      "Les images détourées RgECRAN01.bmp et RgECRAN01.jpg à RgECRAN05.bmp et\n"
      "RgECRAN05.jpg sont écrites dans ce dossier ; avec --rtf, le document Pivex.rtf\n"
      "qui les rassemble aussi.\n"
      "\n"
      "Dans la fenêtre : « Nom du Fichier » sur ECRAN01.bmp, puis pour chaque coin sa\n"
      "commande (« HautGauche » et les suivantes) et un clic sur son pixel, puis\n"
      "« Action de détourage ».\n";
  return text;
}

// Returns 0 when the whole series is written, 1 after a failure and 2 for a wrong argument count.
// Pictures written before a failure stay in the folder.
int Main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage : pivex-example-series DOSSIER\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  try {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < kShots.size(); ++i) {
      const Shot& shot = kShots[i];
      Canvas canvas(kWidth, kHeight);
      DrawShot(canvas, shot);
      // The check comes before the markers are set, as it would otherwise find the markers
      // themselves. A marker colour elsewhere in the picture could move an edge of the crop.
      if (canvas.HoldsAnyOf(kMarkerColours))
        throw engine::Failure("couleur de coin hors des coins");
      const auto markers = shot.Markers();
      for (std::size_t corner = 0; corner < 4; ++corner)
        canvas.Set(markers[corner].x, markers[corner].y, kMarkerColours[corner]);
      const std::vector<std::uint8_t> bytes =
          screenshots::BmpFileBytes(shot.bitCount == 8 ? screenshots::FirstUseTablePicture(canvas)
                                                       : screenshots::TrueColourPicture(canvas));
      // Numbers start at 1, so index 0 becomes ECRAN01.bmp.
      const std::string name = engine::NumberedName(folder, engine::ReadPattern("ECRAN"),
                                                    static_cast<int>(i + 1), ".bmp");
      engine::WriteFileReplacing(name, bytes);
    }
    // Written last: a failure on any picture leaves the loop before this point.
    WriteText(folder + "/README.txt", Readme());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", engine::WithFullStop(failure.what()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

}  // namespace pivex::cli

int main(int argc, char** argv) {
  return pivex::cli::Main(argc, argv);
}
