// The series run against the files of its folder changing under it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/RunMemory.h"
#include "engine/files/FileWrite.h"
#include "engine/series/LookAhead.h"
#include "engine/series/SeriesNaming.h"
#include "engine/series/SeriesRun.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

namespace fs = std::filesystem;
using testsupport::ScratchFolder;

constexpr testsupport::Colour kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000,
                              kMagenta = 0xFF00FF;

std::vector<std::uint8_t> Screenshot(std::int32_t width, std::int32_t height) {
  return testsupport::MarkedBmp(
      width, height,
      [](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(0x404040 + x + y); },
      {{2, 2, kRed},
       {width - 3, 2, kGreen},
       {2, height - 3, kBlue},
       {width - 3, height - 3, kMagenta}});
}

// A front that runs the test's own step when a picture is found, before it
// is loaded.
struct HookedFront final : SeriesFront {
  void PictureFound(int number, const std::string& path) override {
    if (onFound) onFound(number, path);
  }
  void ShowName(const std::string&) override {}
  void ShowPicture() override {}
  void StepDone(const SeriesStep& step) override {
    done.push_back(step.number);
    if (onDone) onDone(step.number);
  }
  bool StopRequested() override { return stopAfter != 0 && done.size() >= stopAfter; }
  std::function<void(int, const std::string&)> onFound;
  std::function<void(int)> onDone;  // on the calling thread, before the next picture
  std::vector<int> done;
  std::size_t stopAfter = 0;  // pictures done before a stop is asked, 0 for none
};

// Which pictures had their crop files written ahead.
class FilesAheadWatch final : public LookAheadHooks {
 public:
  void Done(int number, const Prepared& prepared) override {
    {
      const std::lock_guard lock(mutex_);
      if (prepared.files.ready()) ahead_.insert(number);
    }
    changed_.notify_all();
  }
  std::set<int> Ahead() {
    const std::lock_guard lock(mutex_);
    return ahead_;
  }
  // Waits until the picture of `number` has its files written ahead; false
  // when that never comes (the run is at fault), within a bound.
  bool AwaitAhead(int number) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return ahead_.contains(number); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> ahead_;
};

// Save refusals set for a scope, as they were afterwards whatever happens.
class Refusing {
 public:
  explicit Refusing(const SaveRefusals& refusals) : before_(SetSaveRefusals(refusals)) {}
  Refusing(const Refusing&) = delete;
  Refusing& operator=(const Refusing&) = delete;
  ~Refusing() { SetSaveRefusals(before_); }

 private:
  SaveRefusals before_;
};

// Each case runs on one thread, with one worker, and with two workers, which
// write the crop files ahead.
class SeriesRunFiles : public testing::TestWithParam<int> {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }
  int Run() {
    const SeriesNames names{folder_.path().string(), ReadPattern("ECRAN"), WritePattern("ECRAN")};
    CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kMagenta);
    ShownPicture shown;
    return RunSeries(names, shown, fields, front_, currentFilePath_, {GetParam(), false, hooks_});
  }
  std::string Failure() {
    try {
      Run();
    } catch (const engine::Failure& failure) {
      return failure.what();
    }
    return "";
  }

  ScratchFolder folder_;
  HookedFront front_;
  std::string currentFilePath_;
  LookAheadHooks* hooks_ = nullptr;
};

// A picture cut short after the folder was read (a screenshot tool writing
// it anew) fails its load; the pictures before it keep their files.
TEST_P(SeriesRunFiles, APictureCutAfterTheFolderWasReadFailsItsLoad) {
  for (const char* name : {"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp"})
    testsupport::WriteBytes(Path(name), Screenshot(64, 48));
  const auto size = fs::file_size(Path("ECRAN02.bmp"));
  front_.onFound = [&](int number, const std::string& path) {
    if (number == 2) fs::resize_file(path, size / 2);
  };
  EXPECT_EQ(Failure(), "Erreur de lecture du flux");
  EXPECT_EQ(front_.done, (std::vector<int>{1}));
  EXPECT_EQ(currentFilePath_, Path("ECRAN02.bmp"));
  std::set<std::string> crops;
  for (const std::string& name : folder_.Names())
    if (name.starts_with("Rg")) crops.insert(name);
  EXPECT_EQ(crops, (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg"}));
}

// A run stopped after its third picture leaves the files of three pictures,
// the same as one run on one thread writes, and nothing of the files that
// were written ahead for the next ones, whether these had no name or a
// hidden one (a file system that refuses files without a name).
TEST_P(SeriesRunFiles, AStopLeavesNothingOfTheFilesWrittenAhead) {
  ScratchFolder reference;
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "ECRAN0" + std::to_string(n) + ".bmp";
    testsupport::WriteBytes(Path(name), Screenshot(60 + n, 40 + n));
    testsupport::WriteBytes(reference / name, Screenshot(60 + n, 40 + n));
  }
  {
    const SeriesNames names{reference.path().string(), ReadPattern("ECRAN"), WritePattern("ECRAN")};
    CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kMagenta);
    ShownPicture shown;
    HookedFront front;
    std::string current;
    ASSERT_EQ(RunSeries(names, shown, fields, front, current, {1}), 6);
  }
  for (const bool unnamedRefused : {false, true}) {
    SCOPED_TRACE(unnamedRefused ? "hidden names" : "no names");
    for (const std::string& name : folder_.Names())
      if (name.starts_with("Rg")) fs::remove(Path(name));
    const Refusing refusing({.unnamedFile = unnamedRefused});
    front_ = HookedFront();
    front_.stopAfter = 3;
    // With two workers, the stop is asked only once the fourth picture's
    // files are written ahead.
    FilesAheadWatch watch;
    const bool filesAhead = GetParam() >= 3;
    hooks_ = filesAhead ? &watch : nullptr;
    bool fourthAhead = false;
    front_.onDone = [&](int number) {
      if (number == 3 && filesAhead) fourthAhead = watch.AwaitAhead(4);
    };
    const int processed = Run();
    hooks_ = nullptr;
    EXPECT_EQ(processed, 3);
    EXPECT_EQ(fourthAhead, filesAhead);
    std::set<std::string> expected;
    for (int n = 1; n <= 6; ++n) expected.insert("ECRAN0" + std::to_string(n) + ".bmp");
    for (int n = 1; n <= 3; ++n) {
      for (const char* extension : {".bmp", ".jpg"}) {
        const std::string name = "RgECRAN0" + std::to_string(n) + extension;
        expected.insert(name);
        EXPECT_EQ(testsupport::ReadBytes(Path(name)), testsupport::ReadBytes(reference / name))
            << name;
      }
    }
    EXPECT_EQ(folder_.Names(), expected);
  }
}

// Two workers write a screenshot's crop files ahead, not those of a crop
// larger than kFilesAheadBytes, which are written in its turn, the same.
TEST(SeriesRunFilesAhead, OnlySmallCropsHaveTheirFilesWrittenAhead) {
  ScratchFolder folder;
  const std::int32_t side = 4200;  // a crop of 4195 x 4195 pixels of 3 bytes, 53 MB
  static_assert(std::uint64_t{side - 5} * (side - 5) * 3 > kFilesAheadBytes);
  testsupport::WriteBytes(folder / "ECRAN01.bmp", Screenshot(64, 48));
  testsupport::WriteBytes(folder / "ECRAN02.bmp", Screenshot(side, side));
  testsupport::WriteBytes(folder / "ECRAN03.bmp", Screenshot(80, 60));
  const SeriesNames names{folder.path().string(), ReadPattern("ECRAN"), WritePattern("ECRAN")};
  CornerTexts fields = testsupport::LearnedCorners(kRed, kGreen, kBlue, kMagenta);
  ShownPicture shown;
  HookedFront front;
  std::string current;
  FilesAheadWatch watch;
  EXPECT_EQ(RunSeries(names, shown, fields, front, current, {3, false, &watch}), 3);
  EXPECT_EQ(watch.Ahead(), (std::set<int>{1, 3}));
  // Its rows of 4195 pixels, 12588 bytes with their padding, after the headers.
  EXPECT_EQ(fs::file_size(folder / "RgECRAN02.bmp"), 54 + std::uintmax_t{12588} * 4195);
}

INSTANTIATE_TEST_SUITE_P(Threads, SeriesRunFiles, testing::Values(1, 2, 3));

}  // namespace
}  // namespace pivex::engine
