// A request to stop, as a signal makes it: the work stops at its next safe
// point with Interrupted, drops the file it was writing and keeps the files
// written before.
#include "engine/base/Interruption.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/files/FileWrite.h"
#include "engine/formats/bmp/BmpReader.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/series/SeriesRun.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

using testsupport::ReadBytes;
using testsupport::ScratchFolder;
using testsupport::WriteBytes;

constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

// A 24-bit screenshot-like picture framed by four markers 10 pixels in from
// its corners, busy enough that its JPEG file takes a while to encode.
std::vector<std::uint8_t> Screenshot(std::int32_t w, std::int32_t h) {
  return testsupport::MarkedBmp(
      w, h,
      [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>((40 + (x * 7 + y) % 100) << 16 |
                                          (40 + (y * 13 + x * x) % 100) << 8 |
                                          (40 + (x ^ y) % 100));
      },
      {{10, 10, kRed}, {w - 10, 10, kGreen}, {10, h - 10, kBlue}, {w - 10, h - 10, kYellow}});
}

CornerTexts LearnedCorners() {
  return testsupport::LearnedCorners(kRed, kGreen, kBlue, kYellow);
}

class InterruptingFront : public SeriesFront {
 public:
  std::function<void(int)> onShowPicture;
  std::vector<int> done;
  int shown = 0;
  void ShowName(const std::string&) override {}
  void ShowPicture() override {
    if (onShowPicture) onShowPicture(++shown);
  }
  void StepDone(const SeriesStep& step) override { done.push_back(step.number); }
};

// The message of the Interrupted failure that `work` throws, and its signal;
// "" when it throws none.
struct Stop {
  std::string message;
  int signal = 0;
};
Stop StopOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Interrupted& interrupted) {
    return {interrupted.what(), interrupted.signal()};
  }
  return {};
}

class InterruptionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetBmpNamedHook(nullptr);
    ClearInterruption();
  }

  Stop Run(int threads, InterruptingFront& front) {
    SeriesNames names{folder_.path().string(), "ECRANxx.BMP", "RgECRANxx.BMP"};
    ShownPicture shown;
    CornerTexts fields = LearnedCorners();
    std::string current;
    return StopOf([&] { RunSeries(names, shown, fields, front, current, {threads}); });
  }
  std::string Path(const std::string& name) const { return folder_ / name; }

  ScratchFolder folder_;
};

TEST_F(InterruptionTest, TheFirstSignalIsKeptAndNamed) {
  EXPECT_EQ(InterruptionSignal(), 0);
  EXPECT_EQ(StopOf([] { CheckInterruption(); }).message, "");
  RequestInterruption(SIGTERM);
  RequestInterruption(SIGINT);
  const Stop stop = StopOf([] { CheckInterruption(); });
  EXPECT_EQ(stop.message, "Interrompu par SIGTERM");
  EXPECT_EQ(stop.signal, SIGTERM);
  EXPECT_EQ(Interrupted(SIGHUP, "/d/RgA01.bmp", "/d/RgA01.jpg").what(),
            std::string("Interrompu par SIGHUP : le fichier /d/RgA01.bmp est écrit, mais pas "
                        "/d/RgA01.jpg"));
}

// A request made while a file is written drops that file, however far it
// got, and keeps the old one.
TEST_F(InterruptionTest, TheFileBeingWrittenIsDropped) {
  const std::string path = Path("RgECRAN01.bmp");
  WriteBytes(path, {'o', 'l', 'd'});
  for (const bool beforeCommit : {false, true}) {
    SCOPED_TRACE(beforeCommit);
    ClearInterruption();
    const Stop stop = StopOf([&] {
      FileReplacement file(path);
      file.Write(std::vector<std::uint8_t>(1000, 1));
      if (!beforeCommit) RequestInterruption(SIGINT);
      file.Write(std::vector<std::uint8_t>(1000, 2));
      if (beforeCommit) RequestInterruption(SIGINT);
      file.Commit();
    });
    EXPECT_EQ(stop.message, "Interrompu par SIGINT");
    EXPECT_EQ(folder_.Names(), (std::set<std::string>{"RgECRAN01.bmp"}));
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
}

// Between two pictures: the run stops before the next one is loaded, the
// files of the pictures before it whole.
TEST_F(InterruptionTest, ARunStopsBetweenPictures) {
  for (int n = 1; n <= 3; ++n)
    WriteBytes(Path("ECRAN0" + std::to_string(n) + ".bmp"), Screenshot(80, 60));
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    for (const std::string& name : folder_.Names())
      if (name.starts_with("Rg")) std::filesystem::remove(Path(name));
    ClearInterruption();
    InterruptingFront front;
    // The signal comes while picture 2 is shown: picture 2 is not written.
    front.onShowPicture = [](int shown) {
      if (shown == 2) RequestInterruption(SIGHUP);
    };
    const Stop stop = Run(threads, front);
    EXPECT_EQ(stop.message, "Interrompu par SIGHUP");
    EXPECT_EQ(front.done, std::vector<int>{1});
    EXPECT_EQ(folder_.Names(), (std::set<std::string>{"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp",
                                                      "RgECRAN01.bmp", "RgECRAN01.jpg"}));
  }
}

// Once the BMP file of a picture is written, a signal during its JPEG file
// leaves the BMP file alone, and the message names it.
TEST_F(InterruptionTest, ABmpFileWithoutItsJpegFileIsNamed) {
  WriteBytes(Path("ECRAN01.bmp"), Screenshot(300, 200));
  const std::string bmp = Path("RgECRAN01.bmp"), jpg = Path("RgECRAN01.jpg");
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    std::filesystem::remove(bmp);
    std::filesystem::remove(jpg);
    ClearInterruption();
    // The stop is asked as soon as the BMP file has its name.
    SetBmpNamedHook([] { RequestInterruption(SIGINT); });
    InterruptingFront front;
    const Stop stop = Run(threads, front);
    SetBmpNamedHook(nullptr);
    EXPECT_EQ(stop.message,
              "Interrompu par SIGINT : le fichier " + bmp + " est écrit, mais pas " + jpg);
    EXPECT_TRUE(front.done.empty());
    EXPECT_EQ(folder_.Names(), (std::set<std::string>{"ECRAN01.bmp", "RgECRAN01.bmp"}));
    ClearInterruption();
    const Picture crop = LoadBmp(bmp);  // whole
    EXPECT_EQ(crop.width(), 280);
    EXPECT_EQ(crop.height(), 180);
  }
}

}  // namespace
}  // namespace pivex::engine
