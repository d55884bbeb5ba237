#include "engine/series/LookAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
#include "engine/formats/png/PngDataBound.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/picture/Picture.h"
#include "engine/picture/PixelRead.h"
#include "engine/search/CornerFields.h"
#include "engine/series/RunBudget.h"
#include "engine/series/SeriesNaming.h"
#include "engine/series/SeriesRun.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Watchdog.h"

namespace pivex::engine {
namespace {

using testsupport::ScratchFolder;

// The longest a test waits for a state the run shows, and, twice that, for a
// run: reached only when the run is at fault.
constexpr auto kStuck = std::chrono::seconds(60);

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
// large ones be prepared beyond what the run may hold, 1.5 times its largest
// picture and that again for each picture in flight, and the overhead, at any
// moment and on any thread count; every picture prepared is counted for all
// it holds. The overhead is made small, so that the pictures alone decide. A
// series of PNG files is counted as one of BMP files, from what its pictures
// decode to, and the filtered rows and compressed picture data that its
// load holds beside them (the data being inflated whole), or its crop PNG's
// encoder's work where that is more.
TEST(LookAhead, AMixedSeriesKeepsWithinTheBudgetOfItsLargestPicture) {
  const std::vector<std::uint8_t> largestPng = ScreenshotPng(400, 300);
  const auto largestPngData = PictureDataBytes(
      [&](std::uint8_t* to, std::size_t length, std::uint64_t offset) {
        const std::size_t n = offset >= largestPng.size()
                                  ? 0
                                  : std::min<std::size_t>(length, largestPng.size() - offset);
        std::copy_n(largestPng.begin() + static_cast<std::ptrdiff_t>(offset), n, to);
        return n;
      },
      largestPng.size(), largestPng.size());
  const std::size_t largestPicture = Picture::RowLength(400, 24) * 300;
  for (const bool png : {false, true}) {
    const std::size_t largest =
        largestPicture +
        (png ? std::max(FilteredPictureBytes(400, 300, 2, 8, false) + largestPngData,
                        PngEncoderWorkBytes(400, 300, PngColourType::Rgb, 8))
             : 0);
    ScratchFolder folder;
    const std::string extension = png ? "png" : "bmp";
    const auto write = [&](int number, std::int32_t width, std::int32_t height) {
      testsupport::WriteBytes(folder / ("ECRAN0" + std::to_string(number) + "." + extension),
                              png ? ScreenshotPng(width, height) : Screenshot(width, height));
    };
    for (int number = 1; number <= 3; ++number) write(number, 40, 30);
    for (int number = 4; number <= 8; ++number) write(number, 400, 300);
    for (const std::size_t overhead : {std::size_t{0}, largest / 4, std::size_t{64} << 20}) {
      for (const int threads : {1, 2, 5}) {
        BudgetWatch watch(overhead);
        ShownPicture shown;
        CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kWhite);
        QuietFront front;
        std::string current;
        const std::string dir = folder.path().string();
        const std::string upper = png ? "PNG" : "BMP";
        const std::string what = extension + ", overhead " + std::to_string(overhead) +
                                 ", threads " + std::to_string(threads);
        const testsupport::Watchdog watchdog(kStuck, what);
        const int done = RunSeries({dir, ReadPattern("ecran", upper), WritePattern("ecran", upper)},
                                   shown, fields, front, current, {threads, false, &watch});
        EXPECT_EQ(done, 8) << what;
        ASSERT_FALSE(watch.held.empty()) << what;
        const std::size_t inFlight = threads == 1 ? 1 : static_cast<std::size_t>(threads - 1);
        const std::size_t most = largest * 3 / 2 + largest * inFlight + overhead;
        for (const std::size_t held : watch.held) EXPECT_LE(held, most) << what;
        EXPECT_LE(watch.peak, most) << what;
        // Two large pictures at once at least: the shown one and the next
        // (being loaded).
        EXPECT_GE(watch.peak, largestPicture + largest) << what;
        EXPECT_TRUE(watch.uncounted.empty()) << what << ": " << watch.uncounted.front();
        EXPECT_TRUE(threads != 1 || watch.loadedAhead.empty()) << what;
      }
    }
  }
}

// A front that comes to each picture only once the workers are still: the
// pictures after it are prepared as far as the budget and the workers allow,
// and the first one that does not fit is held back. What it saw then is the
// number of pictures in flight.
class StillWorkers final : public SeriesFront, public LookAheadHooks {
 public:
  StillWorkers(int last, std::size_t overheadBytes, std::size_t picturesBytes, int expected)
      : last_(last),
        overheadBytes_(overheadBytes),
        picturesBytes_(picturesBytes),
        expected_(expected) {}
  std::size_t RunOverheadBytes() const override { return overheadBytes_; }
  std::size_t PicturesBytes() const override { return picturesBytes_; }
  // Before the picture of `number` is taken, the shown one (number - 1)
  // and the `expected` after it are held; the next is held back, unless the
  // workers are all busy.
  void PictureFound(int number, const std::string&) override {
    if (number < 2) return;
    std::unique_lock lock(mutex_);
    const int last = std::min(last_, number + expected_ - 1);
    const bool still = changed_.wait_for(lock, kStuck, [&] {
      for (int n = number; n <= last; ++n)
        if (!done_.contains(n)) return false;
      return last == last_ || heldBack_.contains(last + 1) || begun_.size() == done_.size();
    });
    if (!still) {
      stuck = true;
      return;
    }
    int inFlight = 0;
    for (const int n : done_)
      if (n >= number) ++inFlight;
    for (const int n : heldBack_) {
      if (n >= number && !done_.contains(n)) {
        EXPECT_GT(n, last) << "held back too soon";
      }
    }
    seen.push_back(inFlight);
  }
  void ShowName(const std::string&) override {}
  void ShowPicture() override {}
  void Preparing(int number) override { Mark(begun_, number); }
  void HeldBack(int number) override { Mark(heldBack_, number); }
  void Done(int number, const Prepared& prepared) override {
    if (prepared.loaded) Mark(done_, number);
  }

  std::vector<int> seen;  // the pictures in flight, as each picture from the second is taken
  bool stuck = false;

 private:
  void Mark(std::set<int>& numbers, int number) {
    {
      const std::lock_guard lock(mutex_);
      numbers.insert(number);
    }
    changed_.notify_all();
  }

  int last_;
  std::size_t overheadBytes_;
  std::size_t picturesBytes_;
  int expected_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> begun_, heldBack_, done_;
};

// The pictures in flight besides the one shown: as many as the threads (the
// workers and the calling thread), four at least, while the memory the pictures may use leaves room
// for them (an overhead that leaves room for many more), else as many as it does beside 1.5 times
// the picture, and one at least (no overhead).
TEST(LookAhead, ThePicturesInFlightAreAsManyAsTheWorkersAndTheMemoryAllow) {
  constexpr int kLast = 9;
  constexpr std::int32_t kWidth = 200, kHeight = 150;
  const std::size_t picture = Picture::RowLength(kWidth, 24) * kHeight;
  ScratchFolder folder;
  for (int number = 1; number <= kLast; ++number)
    testsupport::WriteBytes(folder / ("ECRAN0" + std::to_string(number) + ".bmp"),
                            Screenshot(kWidth, kHeight));
  constexpr std::size_t kRoomy = std::size_t{64} << 20;
  const struct {
    int workers;
    std::size_t overheadBytes;
    std::size_t picturesBytes;
    int inFlight;
  } cases[] = {
      {1, kRoomy, std::size_t{1} << 30, 4},
      {2, kRoomy, std::size_t{1} << 30, 4},
      {4, kRoomy, std::size_t{1} << 30, 5},
      {4, 0, picture * 7 / 2 + picture / 4, 2},  // room for 2 beside 1.5 times the picture
      {4, 0, picture * 9 / 2 + picture / 4, 3},
      {2, 0, picture, 1},  // too little even for one: one all the same
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.workers) + " workers, " +
                             std::to_string(c.picturesBytes) + " bytes for the pictures";
    StillWorkers front(kLast, c.overheadBytes, c.picturesBytes, c.inFlight);
    ShownPicture shown;
    CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kWhite);
    std::string current;
    const testsupport::Watchdog watchdog(kStuck * 2, what);
    const int done = RunSeries(
        {folder.path().string(), ReadPattern("ecran", "BMP"), WritePattern("ecran", "BMP")}, shown,
        fields, front, current, {c.workers + 1, false, &front});
    EXPECT_EQ(done, kLast) << what;
    EXPECT_FALSE(front.stuck) << what << ": the workers never came to rest";
    std::vector<int> expected;
    for (int number = 2; number <= kLast; ++number)
      expected.push_back(std::min(c.inFlight, kLast - number + 1));
    EXPECT_EQ(front.seen, expected) << what;
  }
}

}  // namespace
}  // namespace pivex::engine
