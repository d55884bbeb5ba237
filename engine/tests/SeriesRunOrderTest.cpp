// The series run with pictures in flight must be indistinguishable from the
// run on one thread: the same front calls in the same order, the crop files
// of a picture complete before anything of the next is shown, a failure
// reported at the number where it happens, with the same files left. Every
// case runs on one thread and with 1, 2 and 4 workers against one expected
// trace, and the files written must be the same to the byte. With workers
// the test decides when each picture is ready (ReadyPictures): the calling
// thread takes a picture only once a worker has prepared it, and a case
// waits for the pictures it changes to be prepared first, so that every
// case meets what was prepared ahead every time.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Failure.h"
#include "engine/formats/bmp/BmpWriter.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/picture/PixelRead.h"
#include "engine/search/CornerFields.h"
#include "engine/series/LookAhead.h"
#include "engine/series/SeriesNaming.h"
#include "engine/series/SeriesRun.h"
#include "engine/tests/ReadyPictures.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Watchdog.h"

namespace pivex::engine {
namespace {

using testing::kStuck;
using testing::ReadyPictures;
using testsupport::ScratchFolder;

constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// A picture of grey shades with red, green, blue and white markers at the
// corners of the rectangle (5, 4) - (30, 20), moved right by `shift`.
std::vector<std::uint8_t> MarkedBmp(std::int32_t width = 40, std::int32_t shift = 0) {
  return testsupport::MarkedBmp(width, 30,
                                [](std::int32_t x, std::int32_t y) {
                                  return 0x010101u * static_cast<std::uint32_t>(60 + x + y);
                                },
                                {{5 + shift, 4, kRed},
                                 {30 + shift, 4, kGreen},
                                 {5 + shift, 20, kBlue},
                                 {30 + shift, 20, kWhite}});
}

// Everything of a run that anyone could see.
struct Trace {
  std::vector<std::string> events;  // front calls, with the crop files there at that moment
  std::string failure;
  std::string currentFilePath;
  std::vector<std::string> fields;  // X and Y of HG, HD, BG, BD
  std::string shownSize;
  std::set<std::string> files;
};

// The bytes of the crop files, compared between the two ways of running.
using Contents = std::map<std::string, std::vector<std::uint8_t>>;

// The crop files written, folders of the same names left out.
std::set<std::string> CropFiles(const ScratchFolder& folder) {
  std::set<std::string> names;
  for (const std::string& name : folder.Names())
    if (name.starts_with("Rg") && std::filesystem::is_regular_file(folder / name))
      names.insert(name);
  return names;
}

std::string CropFilesIn(const ScratchFolder& folder) {
  std::string list = "[";
  for (const std::string& name : CropFiles(folder)) {
    if (list.size() > 1) list += ' ';
    list += name;
  }
  list += ']';
  return list;
}

class TracingFront final : public SeriesFront {
 public:
  TracingFront(const ScratchFolder& folder, Trace& trace) : folder_(folder), trace_(trace) {}
  void ShowName(const std::string& fileName) override {
    trace_.events.push_back("name " + fileName + " " + CropFilesIn(folder_));
  }
  void ShowPicture() override {
    ++pictures_;
    trace_.events.push_back("picture " + std::to_string(pictures_) + " " + CropFilesIn(folder_));
    if (onPicture) onPicture(pictures_);
  }
  void StepDone(const SeriesStep& step) override {
    trace_.events.push_back("done " + std::to_string(step.number) + " " +
                            std::filesystem::path(step.picturePath).filename().string());
    if (onDone) onDone(step.number);
  }
  bool StopRequested() override { return stopAfter != 0 && trace_.events.size() >= stopAfter; }
  // Waits, with workers, until the picture of `number` is prepared.
  void AwaitReady(int number) const {
    if (ahead != nullptr) ahead->AwaitReady(number);
  }
  std::function<void(int)> onPicture;  // the window lets events run here
  std::function<void(int)> onDone;
  std::size_t stopAfter = 0;       // events traced before a stop is asked, 0 for none
  ReadyPictures* ahead = nullptr;  // with workers
  int workers = 0;

 private:
  const ScratchFolder& folder_;
  Trace& trace_;
  int pictures_ = 0;
};

struct Case {
  const char* name;
  // Lays out the folder; may hook the front to change the corner texts.
  std::function<void(const ScratchFolder&, TracingFront&, CornerTexts&)> setUp;
  Trace expected;  // the folder's path is written "D" in it
  // With workers: the pictures the run comes to whose JPEG files are made
  // ahead, and those whose load fails on a worker.
  std::set<int> jpegAhead = {};
  std::set<int> failedAhead = {};
  const char* extension = "BMP";  // of the sample, and so of the series
  std::set<int> pngAhead = {};    // whose crop PNG files are made ahead
  // With workers: the first picture stays unready until the second is
  // prepared, so that the second is finished first (with one worker, by the
  // calling thread, which prepares a picture while it waits for its turn).
  std::optional<std::pair<int, int>> hold = {};
  // With one worker, where it makes fewer JPEG files ahead than jpegAhead:
  // it writes no files ahead, their bytes only.
  std::optional<std::set<int>> jpegAheadOneWorker = {};
};

// Runs the case. When the run ends on a picture done, `shownIsLastCrop` tells
// whether the picture shown then is that picture's crop, as its BMP file
// holds it.
Trace RunWith(int threads, const Case& c, Contents& contents, std::optional<bool>& shownIsLastCrop,
              ReadyPictures& ahead) {
  ScratchFolder folder;
  Trace trace;
  CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kWhite);
  TracingFront front(folder, trace);
  if (threads >= 2) front.ahead = &ahead;
  front.workers = threads - 1;
  if (c.hold && threads >= 2) ahead.Hold(c.hold->first, c.hold->second);
  c.setUp(folder, front, fields);

  const std::string dir = folder.path().string();
  ShownPicture shown;
  try {
    const testsupport::Watchdog watchdog(
        kStuck * 3, std::string(c.name) + ", threads " + std::to_string(threads));
    RunSeries({dir, ReadPattern("ecran", c.extension), WritePattern("ecran", c.extension)}, shown,
              fields, front, trace.currentFilePath, {threads, false, front.ahead});
  } catch (const Failure& failure) {
    trace.failure = failure.what();
  }

  // The folder's own path reads "D" in the trace.
  const auto relative = [&dir](const std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(dir, from)) != std::string::npos; from = at + dir.size()) {
      out.append(text, from, at - from);
      out += 'D';
    }
    out.append(text, from);
    return out;
  };

  trace.failure = relative(trace.failure);
  trace.currentFilePath = relative(trace.currentFilePath);
  for (const Corner corner : kCorners) {
    trace.fields.push_back(fields.X(corner));
    trace.fields.push_back(fields.Y(corner));
  }
  trace.shownSize = std::to_string(shown.width) + "x" + std::to_string(shown.height);
  trace.files = CropFiles(folder);
  for (const std::string& name : trace.files)
    contents[name] = testsupport::ReadBytes(folder / name);

  const auto count = [&trace](const char* kind) {
    return std::count_if(trace.events.begin(), trace.events.end(),
                         [kind](const std::string& e) { return e.starts_with(kind); });
  };
  const auto lastDone = std::find_if(trace.events.rbegin(), trace.events.rend(),
                                     [](const std::string& e) { return e.starts_with("done "); });
  if (lastDone != trace.events.rend() && count("picture ") == count("done ")) {
    const std::string picture = lastDone->substr(lastDone->rfind(' ') + 1);
    std::vector<std::uint8_t> shownFile;
    if (shown.bitmap.format().png.present)
      EncodePng(shown.bitmap, shown.width, shown.height, shownFile);
    else
      EncodeBmp(shown.bitmap, shown.width, shown.height, shownFile);
    shownIsLastCrop = shownFile == contents["Rg" + picture];
  }
  return trace;
}

void Pictures(const ScratchFolder& folder, std::initializer_list<const char*> names) {
  for (const char* name : names) testsupport::WriteBytes(folder / name, MarkedBmp());
}

// Pictures 1 to `count` of 24 or 8 bits a pixel, each with its markers one
// pixel further right.
void MovingPictures(const ScratchFolder& folder, int count, std::uint16_t bitCount = 24) {
  for (int number = 1; number <= count; ++number) {
    const std::string name = "ECRAN0" + std::to_string(number) + ".bmp";
    const std::int32_t shift = number - 1;
    testsupport::WriteBytes(folder / name, testsupport::BmpFileBytes(testsupport::MarkedPicture(
                                               bitCount, 40, 30,
                                               [bitCount](std::int32_t x, std::int32_t y) {
                                                 const auto level =
                                                     static_cast<std::uint32_t>(60 + x + y);
                                                 return bitCount == 8 ? level : 0x010101u * level;
                                               },
                                               {{5 + shift, 4, kRed},
                                                {30 + shift, 4, kGreen},
                                                {5 + shift, 20, kBlue},
                                                {30 + shift, 20, kWhite}})));
  }
}

// Pictures 1 to `count` as PNG files, each with its markers one pixel further
// right: the odd ones of 8-bit RGB, the even ones of 16-bit RGBA, interlaced,
// whose low bytes and alpha carry no colour.
void MovingPngs(const ScratchFolder& folder, int count) {
  for (int number = 1; number <= count; ++number) {
    const std::int32_t shift = number - 1;
    const std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> markers = {
        {{5 + shift, 4}, kRed},
        {{30 + shift, 4}, kGreen},
        {{5 + shift, 20}, kBlue},
        {{30 + shift, 20}, kWhite}};
    testsupport::PngLayout layout;
    layout.width = 40;
    layout.height = 30;
    const bool wide = number % 2 == 0;
    layout.colourType = wide ? 6 : 2;
    layout.bitDepth = wide ? 16 : 8;
    layout.interlaced = wide;
    std::vector<std::uint8_t> samples;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
      for (std::uint32_t x = 0; x < layout.width; ++x) {
        const auto marker = markers.find({x, y});
        const auto level = static_cast<std::uint32_t>(60 + x + y);
        const std::uint32_t colour = marker != markers.end()
                                         ? static_cast<std::uint32_t>(marker->second)
                                         : 0x010101u * level;
        for (const unsigned channel : {0u, 8u, 16u}) {  // red, green, blue
          samples.push_back(static_cast<std::uint8_t>(colour >> channel));
          if (wide) samples.push_back(static_cast<std::uint8_t>(x * 7 + y));
        }
        if (wide) {
          samples.push_back(static_cast<std::uint8_t>(x + 3 * y));
          samples.push_back(0x5A);
        }
      }
    }
    testsupport::WriteBytes(folder / ("ECRAN0" + std::to_string(number) + ".png"),
                            testsupport::MakePng(layout, samples));
  }
}

// The events of a run that meets the pictures of `numbers` in turn and
// writes both files of each before it shows the next.
std::vector<std::string> CleanRun(std::initializer_list<int> numbers,
                                  const std::string& extension = "bmp") {
  std::vector<std::string> events;
  std::set<std::string> written;  // listed in name order, as the trace lists them
  const auto files = [&written] {
    std::string list;
    for (const std::string& name : written) list += (list.empty() ? "" : " ") + name;
    return list;
  };
  int shown = 0;
  for (const int number : numbers) {
    const std::string name = (number < 10 ? "ECRAN0" : "ECRAN") + std::to_string(number);
    events.push_back("name " + name + "." + extension + " [" + files() + "]");
    events.push_back("picture " + std::to_string(++shown) + " [" + files() + "]");
    events.push_back("done " + std::to_string(number) + " " + name + "." + extension);
    written.insert("Rg" + name + "." + extension);
    written.insert("Rg" + name + ".jpg");
  }
  return events;
}

const std::vector<std::string> kFound = {"5", "4", "30", "4", "5", "20", "30", "20"};

const Case kCases[] = {
    {"gaps between the pictures",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) {
       Pictures(f, {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN05.bmp"});
     },
     {CleanRun({1, 2, 5}),
      "",
      "D/ECRAN99.bmp",
      kFound,
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg", "RgECRAN05.bmp",
       "RgECRAN05.jpg"}},
     {1, 2, 5}},
    {"a stop asked while the first picture is shown",
     [](const ScratchFolder& f, TracingFront& front, CornerTexts&) {
       Pictures(f, {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN05.bmp"});
       front.stopAfter = 2;
     },
     {{"name ECRAN01.bmp []", "picture 1 []", "done 1 ECRAN01.bmp"},
      "",
      "D/RgECRAN01",
      kFound,
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg"}},
     {1}},
    {"the next picture fails to load",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) {
       Pictures(f, {"ECRAN01.bmp", "ECRAN03.bmp"});
       const std::string text = "a text file, no picture";
       testsupport::WriteBytes(f / "ECRAN02.bmp", {text.begin(), text.end()});
     },
     {{"name ECRAN01.bmp []", "picture 1 []", "done 1 ECRAN01.bmp",
       "name ECRAN02.bmp [RgECRAN01.bmp RgECRAN01.jpg]"},
      "Image bitmap incorrecte",
      "D/ECRAN02.bmp",
      kFound,
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg"}},
     {1},
     {2}},
    {"the first picture fails to load",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) {
       testsupport::WriteBytes(f / "ECRAN01.bmp", {'B', 'M', 1});
       Pictures(f, {"ECRAN02.bmp"});
     },
     {{"name ECRAN01.bmp []"},
      "Erreur de lecture du flux",
      "D/ECRAN01.bmp",
      {"XHG", "YHG", "XHD", "YHD", "XBG", "YBG", "XBD", "YBD"},
      "0x0",
      {}},
     {},
     {1}},
    {"the JPEG file of a picture cannot be created",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) {
       Pictures(f, {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp"});
       std::filesystem::create_directory(f / "RgECRAN02.jpg");
     },
     {{"name ECRAN01.bmp []", "picture 1 []", "done 1 ECRAN01.bmp",
       "name ECRAN02.bmp [RgECRAN01.bmp RgECRAN01.jpg]", "picture 2 [RgECRAN01.bmp RgECRAN01.jpg]"},
      "Impossible de créer le fichier D/RgECRAN02.jpg",
      "D/RgECRAN02",
      kFound,
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp"}},
     {1, 2}},
    {"the BMP file of a picture cannot be created",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) {
       Pictures(f, {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp"});
       std::filesystem::create_directory(f / "RgECRAN02.bmp");
     },
     {{"name ECRAN01.bmp []", "picture 1 []", "done 1 ECRAN01.bmp",
       "name ECRAN02.bmp [RgECRAN01.bmp RgECRAN01.jpg]", "picture 2 [RgECRAN01.bmp RgECRAN01.jpg]"},
      "Impossible de créer le fichier D/RgECRAN02.bmp",
      "D/RgECRAN02",
      kFound,
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg"}},  // nor the JPEG file after it
     {1, 2}},
    {"a corner text changed while a picture is shown",
     [](const ScratchFolder& f, TracingFront& front, CornerTexts& fields) {
       Pictures(f, {"ECRAN01.bmp", "ECRAN02.bmp"});
       front.onPicture = [&fields](int picture) {
         if (picture == 2) fields.SetP(Corner::HG, ColourText(0x123456));
       };
     },
     {CleanRun({1, 2}),
      "",
      "D/ECRAN99.bmp",
      {"40", "30", "30", "4", "5", "20", "30", "20"},  // HG found nowhere
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg"}},
     {1, 2}},
    {"the next picture removed when the one before is done",
     [](const ScratchFolder& f, TracingFront& front, CornerTexts&) {
       Pictures(f, {"ECRAN01.bmp", "ECRAN02.bmp"});
       front.onDone = [&f](int number) {
         if (number == 1) std::filesystem::remove(f / "ECRAN02.bmp");
       };
     },
     {{"name ECRAN01.bmp []", "picture 1 []", "done 1 ECRAN01.bmp"},
      "",
      "D/ECRAN99.bmp",
      kFound,
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg"}},
     {1}},
    {"the next picture rewritten when the one before is done",
     [](const ScratchFolder& f, TracingFront& front, CornerTexts&) {
       Pictures(f, {"ECRAN01.bmp", "ECRAN02.bmp"});
       front.onDone = [&f, &front](int number) {
         if (number != 1) return;
         front.AwaitReady(2);  // prepared from the file as it was
         testsupport::WriteBytes(f / "ECRAN02.bmp", MarkedBmp(48, 3));
       };
     },
     {CleanRun({1, 2}),
      "",
      "D/ECRAN99.bmp",
      {"8", "4", "33", "4", "8", "20", "33", "20"},  // the markers of the new picture
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg"}},
     {1, 2}},
    {"every picture cropped elsewhere",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) { MovingPictures(f, 5); },
     {CleanRun({1, 2, 3, 4, 5}),
      "",
      "D/ECRAN99.bmp",
      {"9", "4", "34", "4", "9", "20", "34", "20"},
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg", "RgECRAN03.bmp",
       "RgECRAN03.jpg", "RgECRAN04.bmp", "RgECRAN04.jpg", "RgECRAN05.bmp", "RgECRAN05.jpg"}},
     {1, 2, 3, 4, 5}},
    {"a PNG series of two kinds cropped elsewhere each time",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) { MovingPngs(f, 5); },
     {CleanRun({1, 2, 3, 4, 5}, "png"),
      "",
      "D/ECRAN99.png",
      {"9", "4", "34", "4", "9", "20", "34", "20"},
      "25x16",
      {"RgECRAN01.jpg", "RgECRAN01.png", "RgECRAN02.jpg", "RgECRAN02.png", "RgECRAN03.jpg",
       "RgECRAN03.png", "RgECRAN04.jpg", "RgECRAN04.png", "RgECRAN05.jpg", "RgECRAN05.png"}},
     {1, 2, 3, 4, 5},
     {},
     "PNG",
     {1, 2, 3, 4, 5}},
    {"an 8-bit series cropped elsewhere each time",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) { MovingPictures(f, 3, 8); },
     {CleanRun({1, 2, 3}),
      "",
      "D/ECRAN99.bmp",
      {"7", "4", "32", "4", "7", "20", "32", "20"},
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg", "RgECRAN03.bmp",
       "RgECRAN03.jpg"}},
     // Written ahead into files by two workers or more, though each 8-bit
     // JPEG file outgrows half its tiny picture, the most it could take in
     // memory, as one worker makes it.
     {1, 2, 3},
     {},
     "BMP",
     {},
     {},
     std::set<int>{}},
    {"the pictures after the next changed when the first is done",
     [](const ScratchFolder& f, TracingFront& front, CornerTexts&) {
       MovingPictures(f, 5);
       front.onDone = [&f, &front](int number) {
         if (number != 1) return;
         // Both are in flight meanwhile (four at least, whatever the
         // workers): prepared from the files as they were.
         for (const int ahead : {3, 4}) front.AwaitReady(ahead);
         std::filesystem::remove(f / "ECRAN03.bmp");
         testsupport::WriteBytes(f / "ECRAN04.bmp", MarkedBmp(48, 7));
       };
     },
     {CleanRun({1, 2, 4, 5}),
      "",
      "D/ECRAN99.bmp",
      {"9", "4", "34", "4", "9", "20", "34", "20"},
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg", "RgECRAN04.bmp",
       "RgECRAN04.jpg", "RgECRAN05.bmp", "RgECRAN05.jpg"}},
     {1, 2, 4, 5}},
    {"the corner texts changed while the next picture is prepared",
     [](const ScratchFolder& f, TracingFront& front, CornerTexts& fields) {
       MovingPictures(f, 4);
       front.onPicture = [&fields, &front](int picture) {
         // A grey of the background, first met in the left column: the crop
         // of pictures 2 on is another rectangle than the one prepared.
         if (picture != 2) return;
         front.AwaitReady(3);  // prepared with the texts as they were
         fields.SetP(Corner::HG, ColourText(0x010101 * 64));
       };
     },
     {CleanRun({1, 2, 3, 4}),
      "",
      "D/ECRAN99.bmp",
      {"0", "4", "33", "4", "8", "20", "33", "20"},  // HG on the grey of the left column
      "33x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg", "RgECRAN03.bmp",
       "RgECRAN03.jpg", "RgECRAN04.bmp", "RgECRAN04.jpg"}},
     {1, 2, 3, 4}},
    {"the corner texts of a PNG series changed while the next picture is prepared",
     [](const ScratchFolder& f, TracingFront& front, CornerTexts& fields) {
       MovingPngs(f, 4);
       front.onPicture = [&fields, &front](int picture) {
         // The crop PNG file of picture 3 is made ahead for a rectangle its
         // crop no longer takes.
         if (picture != 2) return;
         front.AwaitReady(3);
         fields.SetP(Corner::HG, ColourText(0x010101 * 64));
       };
     },
     {CleanRun({1, 2, 3, 4}, "png"),
      "",
      "D/ECRAN99.png",
      {"0", "4", "33", "4", "8", "20", "33", "20"},
      "33x16",
      {"RgECRAN01.jpg", "RgECRAN01.png", "RgECRAN02.jpg", "RgECRAN02.png", "RgECRAN03.jpg",
       "RgECRAN03.png", "RgECRAN04.jpg", "RgECRAN04.png"}},
     {1, 2, 3, 4},
     {},
     "PNG",
     {1, 2, 3, 4}},
    {"a picture prepared before the one before it",
     [](const ScratchFolder& f, TracingFront&, CornerTexts&) { MovingPictures(f, 4); },
     {CleanRun({1, 2, 3, 4}),
      "",
      "D/ECRAN99.bmp",
      {"8", "4", "33", "4", "8", "20", "33", "20"},
      "25x16",
      {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg", "RgECRAN03.bmp",
       "RgECRAN03.jpg", "RgECRAN04.bmp", "RgECRAN04.jpg"}},
     {1, 2, 3, 4},
     {},
     "BMP",
     {},
     std::pair{2, 3}},
};

TEST(SeriesRunOrder, PicturesInFlightLookLikeOneAtATime) {
  for (const Case& c : kCases) {
    Contents oneThread;
    // One thread, then 1, 2 and 4 workers beside the calling thread.
    for (const int threads : {1, 2, 3, 5}) {
      Contents contents;
      std::optional<bool> shownIsLastCrop;
      ReadyPictures ahead;
      const Trace trace = RunWith(threads, c, contents, shownIsLastCrop, ahead);
      EXPECT_FALSE(ahead.Stuck()) << c.name << ", threads " << threads << ": the run got stuck";
      if (threads >= 2) {
        EXPECT_EQ(ahead.JpegAheadOfTaken(),
                  threads == 2 && c.jpegAheadOneWorker ? *c.jpegAheadOneWorker : c.jpegAhead)
            << c.name << ", threads " << threads << ": JPEG files made ahead";
        EXPECT_EQ(ahead.PngAheadOfTaken(), c.pngAhead)
            << c.name << ", threads " << threads << ": PNG files made ahead";
        EXPECT_EQ(ahead.FailedAhead(), c.failedAhead)
            << c.name << ", threads " << threads << ": loads failed ahead";
        // The calling thread prepares a picture only while it waits for the
        // one of its turn: never when each is ready before its turn; the one
        // the only worker cannot, held on the picture before it.
        if (!c.hold) {
          EXPECT_EQ(ahead.ByCaller(), std::set<int>()) << c.name << ", threads " << threads;
        } else if (threads == 2) {
          EXPECT_EQ(ahead.ByCaller(), std::set<int>{c.hold->second})
              << c.name << ", threads " << threads;
        }
      }
      if (c.hold && threads >= 2) {
        EXPECT_EQ(ahead.ReadyWhenDone(c.hold->second, c.hold->first), std::optional<bool>(false))
            << c.name << ", threads " << threads << ": not prepared out of order";
      }
      if (threads == 1) oneThread = contents;
      EXPECT_TRUE(contents == oneThread)
          << c.name << ", threads " << threads << ": other bytes than on one thread";
      EXPECT_EQ(trace.events, c.expected.events) << c.name << ", threads " << threads;
      EXPECT_EQ(trace.failure, c.expected.failure) << c.name << ", threads " << threads;
      EXPECT_EQ(trace.currentFilePath, c.expected.currentFilePath)
          << c.name << ", threads " << threads;
      EXPECT_EQ(trace.fields, c.expected.fields) << c.name << ", threads " << threads;
      EXPECT_EQ(trace.shownSize, c.expected.shownSize) << c.name << ", threads " << threads;
      EXPECT_EQ(trace.files, c.expected.files) << c.name << ", threads " << threads;
      EXPECT_NE(shownIsLastCrop, std::optional<bool>(false)) << c.name << ", threads " << threads;
    }
  }
}

}  // namespace
}  // namespace pivex::engine
