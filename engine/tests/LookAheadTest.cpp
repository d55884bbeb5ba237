#include "engine/series/LookAhead.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/formats/bmp/BmpReader.h"
#include "engine/picture/Picture.h"
#include "engine/picture/PixelRead.h"
#include "engine/search/CornerFields.h"
#include "engine/series/RunBudget.h"
#include "engine/series/SeriesNaming.h"
#include "engine/series/SeriesRun.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

using testsupport::ScratchFolder;

constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// A 24-bit picture of `width` x `height` with the four markers of the run's
// corners near its top-left corner.
std::vector<std::uint8_t> Screenshot(std::int32_t width, std::int32_t height) {
  return testsupport::MarkedBmp(
      width, height, [](std::int32_t x, std::int32_t y) { return 0x010101u * ((x + y) % 200); },
      {{5, 4, kRed}, {30, 4, kGreen}, {5, 20, kBlue}, {30, 20, kWhite}});
}

// The same picture as an 8-bit RGB PNG file.
std::vector<std::uint8_t> ScreenshotPng(std::int32_t width, std::int32_t height) {
  const Picture picture = DecodeBmp(Screenshot(width, height));
  testsupport::PngLayout layout;
  layout.width = static_cast<std::uint32_t>(width);
  layout.height = static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> samples;
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      for (const int channel : {0, 8, 16})  // red, green, blue
        samples.push_back(static_cast<std::uint8_t>(ReadPixel(picture, x, y) >> channel));
  return testsupport::MakePng(layout, samples);
}

class QuietFront final : public SeriesFront {
 public:
  void ShowName(const std::string&) override {}
  void ShowPicture() override {}
};

// What the budget of a run went through, and what each picture prepared
// held against what the budget counted for it.
class BudgetWatch final : public LookAheadHooks {
 public:
  explicit BudgetWatch(std::size_t overhead) : overhead_(overhead) {}
  std::size_t RunOverheadBytes() const override { return overhead_; }
  void Done(int number, const Prepared& prepared) override {
    const std::lock_guard lock(mutex_);
    const std::size_t holds =
        prepared.area.bitmap.heldBytes() + prepared.jpegBytes.size() + prepared.pngBytes.size();
    if (holds > prepared.counted)
      uncounted.push_back(std::to_string(number) + ": " + std::to_string(holds) + " held, " +
                          std::to_string(prepared.counted) + " counted");
    if (prepared.loaded) loadedAhead.insert(number);
  }
  void Counted(const RunBudget& budget) override {
    const std::lock_guard lock(mutex_);
    held.push_back(budget.Held());
    peak = budget.Peak();
  }

  std::vector<std::size_t> held;
  std::size_t peak = 0;
  std::vector<std::string> uncounted;
  std::set<int> loadedAhead;

 private:
  std::size_t overhead_;
  std::mutex mutex_;
};

// Small pictures, then large ones: the small ones shown must not let the
// large ones be prepared beyond what the run may hold, 2.5 times its
// largest picture and the overhead, at any moment and on either thread
// count; every picture prepared is counted for all it holds. The overhead is
// made small, so that the pictures alone decide. A series of PNG files is
// counted as one of BMP files, from what its pictures decode to.
TEST(LookAhead, AMixedSeriesKeepsWithinTheBudgetOfItsLargestPicture) {
  const std::size_t largest = Picture::RowLength(400, 24) * 300;
  for (const bool png : {false, true}) {
    ScratchFolder folder;
    const std::string extension = png ? "png" : "bmp";
    const auto write = [&](int number, std::int32_t width, std::int32_t height) {
      testsupport::WriteBytes(folder / ("ECRAN0" + std::to_string(number) + "." + extension),
                              png ? ScreenshotPng(width, height) : Screenshot(width, height));
    };
    for (int number = 1; number <= 3; ++number) write(number, 40, 30);
    for (int number = 4; number <= 8; ++number) write(number, 400, 300);
    for (const std::size_t overhead : {std::size_t{0}, largest / 4, std::size_t{64} << 20}) {
      for (const int threads : {1, 2}) {
        BudgetWatch watch(overhead);
        ShownPicture shown;
        CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kWhite);
        QuietFront front;
        std::string current;
        const std::string dir = folder.path().string();
        const std::string upper = png ? "PNG" : "BMP";
        const int done = RunSeries({dir, ReadPattern("ecran", upper), WritePattern("ecran", upper)},
                                   shown, fields, front, current, {threads, false, &watch});
        const std::string what = extension + ", overhead " + std::to_string(overhead) +
                                 ", threads " + std::to_string(threads);
        EXPECT_EQ(done, 8) << what;
        ASSERT_FALSE(watch.held.empty()) << what;
        const std::size_t most = largest * 5 / 2 + overhead;
        for (const std::size_t held : watch.held) EXPECT_LE(held, most) << what;
        EXPECT_LE(watch.peak, most) << what;
        // Two large pictures at once: the shown one and the next.
        EXPECT_GE(watch.peak, 2 * largest) << what;
        EXPECT_TRUE(watch.uncounted.empty()) << what << ": " << watch.uncounted.front();
        EXPECT_TRUE(threads == 2 || watch.loadedAhead.empty()) << what;
      }
    }
  }
}

// A front that comes to each picture only once the helper, which has
// prepared the one before, has begun the next and either prepared it or is
// waiting for memory to load it: the run's memory is then at its fullest, the
// picture shown and the one prepared holding it all. Once a picture is left
// unprepared, the front no longer waits: the helper begins nothing more until
// the run comes to it.
class FrontBehindTheHelper final : public SeriesFront, public LookAheadHooks {
 public:
  explicit FrontBehindTheHelper(int last) : last_(last) {}
  std::size_t RunOverheadBytes() const override { return 0; }
  void PictureFound(int number, const std::string&) override {
    if (number >= last_) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return missed_ || reached_.contains(number + 1); });
  }
  void ShowName(const std::string&) override {}
  void ShowPicture() override {}
  void HeldBack(int number) override { Reach(number, false, false); }
  void Done(int number, const Prepared& prepared) override { Reach(number, true, prepared.loaded); }

  std::set<int> loadedAhead;

 private:
  void Reach(int number, bool prepared, bool loaded) {
    {
      const std::lock_guard lock(mutex_);
      reached_.insert(number);
      if (loaded) loadedAhead.insert(number);
      if (!loaded && prepared) missed_ = true;
    }
    changed_.notify_all();
  }

  int last_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> reached_;
  bool missed_ = false;
};

// A budget that holds the picture shown and one prepared, no more: the
// helper, having prepared one picture, comes to the next before the memory of
// the one shown is given back. It waits for that memory rather than leave
// the picture to the calling thread, so that every picture is prepared ahead.
TEST(LookAhead, APictureThatDoesNotFitYetWaitsForTheMemoryShownBefore) {
  constexpr int kLast = 8;
  ScratchFolder folder;
  for (int number = 1; number <= kLast; ++number)
    testsupport::WriteBytes(folder / ("ECRAN0" + std::to_string(number) + ".bmp"),
                            Screenshot(200, 150));
  FrontBehindTheHelper front(kLast);
  ShownPicture shown;
  LoadBmp(folder / "ECRAN01.bmp", shown.bitmap);
  CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kWhite);
  std::string current;
  const int done =
      RunSeries({folder.path().string(), ReadPattern("ecran", "BMP"), WritePattern("ecran", "BMP")},
                shown, fields, front, current, {2, false, &front});
  EXPECT_EQ(done, kLast);
  std::set<int> all;
  for (int number = 1; number <= kLast; ++number) all.insert(number);
  EXPECT_EQ(front.loadedAhead, all);
}

// A helper that finishes each picture only once the calling thread, having
// come to it, waits for it: the calling thread would begin the next one
// meanwhile if it had the memory. It takes each picture only once the helper
// has begun it; what it prepares itself it finishes at once.
class HelperBehindTheFront final : public LookAheadHooks {
 public:
  std::size_t RunOverheadBytes() const override { return 0; }
  void BeforeTake(int number) override { WaitFor(begun_, number); }
  void Preparing(int number) override { Mark(begun_, number); }
  void WaitingFor(int number) override { Mark(waited_, number); }
  void Done(int number, const Prepared& prepared) override {
    if (std::this_thread::get_id() != calling_) WaitFor(waited_, number);
    const std::lock_guard lock(mutex_);
    if (prepared.loaded) loadedAhead.insert(number);
  }

  std::set<int> loadedAhead;

 private:
  void Mark(std::set<int>& numbers, int number) {
    {
      const std::lock_guard lock(mutex_);
      numbers.insert(number);
    }
    changed_.notify_all();
  }
  void WaitFor(const std::set<int>& numbers, int number) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return numbers.contains(number); });
  }

  const std::thread::id calling_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> begun_;
  std::set<int> waited_;
};

// The same budget, the calling thread now waiting for the helper at each
// picture: it begins no picture that could not fit, which would be left
// unprepared until its turn, and waits; every picture is prepared ahead.
TEST(LookAhead, TheCallingThreadBeginsNoPictureThatCannotFit) {
  constexpr int kLast = 8;
  ScratchFolder folder;
  for (int number = 1; number <= kLast; ++number)
    testsupport::WriteBytes(folder / ("ECRAN0" + std::to_string(number) + ".bmp"),
                            Screenshot(200, 150));
  HelperBehindTheFront hooks;
  QuietFront front;
  ShownPicture shown;
  LoadBmp(folder / "ECRAN01.bmp", shown.bitmap);
  CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kWhite);
  std::string current;
  const int done =
      RunSeries({folder.path().string(), ReadPattern("ecran", "BMP"), WritePattern("ecran", "BMP")},
                shown, fields, front, current, {2, false, &hooks});
  EXPECT_EQ(done, kLast);
  std::set<int> all;
  for (int number = 1; number <= kLast; ++number) all.insert(number);
  EXPECT_EQ(hooks.loadedAhead, all);
}

}  // namespace
}  // namespace pivex::engine
