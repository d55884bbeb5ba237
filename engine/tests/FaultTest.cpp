// What the disk and the folder can do to a run: every fault ends the run
// with its message, leaves no half-written or temporary file, and keeps the
// files written before it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/formats/bmp/BmpWriter.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/series/LookAhead.h"
#include "engine/series/SeriesRun.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallFileSystem.h"

namespace pivex::engine {
namespace {

using testsupport::ReadBytes;
using testsupport::ScratchFolder;
using testsupport::SmallFileSystem;
using testsupport::WriteBytes;

// A screenshot-like 24-bit picture with four marker colours framing a
// rectangle, so that every run crops it to (10, 10)-(w-10, h-10).
constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

std::vector<std::uint8_t> Screenshot(std::int32_t w, std::int32_t h, int seed) {
  return testsupport::MarkedBmp(
      w, h,
      [seed](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>((40 + (x * 7 + seed) % 100) << 16 |
                                          (40 + (y * 3 + seed) % 100) << 8 | (40 + (x + y) % 100));
      },
      {{10, 10, kRed}, {w - 10, 10, kGreen}, {10, h - 10, kBlue}, {w - 10, h - 10, kYellow}});
}

CornerTexts LearnedCorners() {
  return testsupport::LearnedCorners(kRed, kGreen, kBlue, kYellow);
}

// A front whose hooks can do something to the folder at a given picture.
class FaultFront : public SeriesFront {
 public:
  std::function<void(const std::string&)> onShowName;
  std::function<void(int)> onShowPicture;
  std::vector<int> done;
  int shown = 0;
  void ShowName(const std::string& name) override {
    if (onShowName) onShowName(name);
  }
  void ShowPicture() override {
    ++shown;
    if (onShowPicture) onShowPicture(shown);
  }
  void StepDone(const SeriesStep& step) override { done.push_back(step.number); }
};

struct RunResult {
  bool failed = false;
  std::string message;
};

RunResult RunSeriesIn(const std::string& folder, FaultFront& front, const std::string& prefix,
                      int threads) {
  SeriesNames names{folder, prefix + "xx.BMP", "Rg" + prefix + "xx.BMP"};
  ShownPicture shown;
  CornerTexts fields = LearnedCorners();
  std::string current;
  try {
    RunSeries(names, shown, fields, front, current, {threads});
  } catch (const Failure& failure) {
    return {true, failure.what()};
  }
  return {};
}

// Each case runs on one thread and with the helper thread.
class SeriesFaults : public ::testing::TestWithParam<int> {
 protected:
  RunResult RunIn(const std::string& folder, FaultFront& front,
                  const std::string& prefix = "ECRAN") const {
    return RunSeriesIn(folder, front, prefix, GetParam());
  }
};

bool NoTemporaryFile(const std::string& folder) {
  for (const std::string& name : ScratchFolder::Names(folder))
    if (name.rfind(".pivex", 0) == 0) return false;
  return true;
}

TEST_P(SeriesFaults, DiskFullWhileWritingACropFileEndsTheRunAndKeepsEarlierFiles) {
  SmallFileSystem fs("128k");
  PIVEX_REQUIRE_SMALL_FILE_SYSTEM(fs);
  // Three pictures of 32 KB on disk, crop files of about 28 KB a picture:
  // the disk fills while the second picture's files are written.
  for (int n = 1; n <= 3; ++n)
    WriteBytes(fs.path() + "/ECRAN0" + std::to_string(n) + ".bmp", Screenshot(100, 100, n));
  FaultFront front;
  const RunResult result = RunIn(fs.path(), front);
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message, "Erreur d'écriture dans le flux");
  EXPECT_TRUE(NoTemporaryFile(fs.path()));
  ASSERT_FALSE(front.done.empty());
  EXPECT_LT(front.done.size(), 3u);

  // What was written before the fault is whole: the same bytes as a run in
  // a folder with room.
  ScratchFolder roomy;
  for (int n = 1; n <= 3; ++n)
    WriteBytes(roomy / "ECRAN0" + std::to_string(n) + ".bmp", Screenshot(100, 100, n));
  FaultFront reference;
  ASSERT_FALSE(RunIn(roomy.path().string(), reference).failed);
  for (int n : front.done) {
    for (const char* ext : {".bmp", ".jpg"}) {
      const std::string name = "/RgECRAN0" + std::to_string(n) + ext;
      EXPECT_EQ(ReadBytes(fs.path() + name), ReadBytes(roomy / name.substr(1))) << name;
    }
  }
}

// On one thread nothing is open between two pictures' files, and the file
// system can be turned read-only there, as with one worker, beside which the
// calling thread writes the files. With two workers, the files of the next
// pictures are written ahead and wait, open, for their names: as with any
// program writing there, the file system cannot be remounted read-only
// meanwhile, the run goes on unharmed, and once it ends nothing of it is
// left open.
TEST_P(SeriesFaults, FolderTurningReadOnlyMidRunStopsWithTheCropFileName) {
  SmallFileSystem fs("4m");
  PIVEX_REQUIRE_SMALL_FILE_SYSTEM(fs);
  for (int n = 1; n <= 3; ++n)
    WriteBytes(fs.path() + "/ECRAN0" + std::to_string(n) + ".bmp", Screenshot(64, 48, n));
  FaultFront front;
  bool remounted = false;
  front.onShowPicture = [&](int shown) {
    if (shown == 2) remounted = fs.MakeReadOnly();
  };
  const RunResult result = RunIn(fs.path(), front);
  if (GetParam() >= 3) {
    EXPECT_FALSE(remounted) << "the files written ahead were not open";
    EXPECT_FALSE(result.failed) << result.message;
    EXPECT_EQ(front.done, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(fs.MakeReadOnly()) << "a file of the run is still open";
    EXPECT_TRUE(NoTemporaryFile(fs.path()));
    return;
  }
  ASSERT_TRUE(remounted) << "remounting read-only failed";
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message, "Impossible de créer le fichier " + fs.path() + "/RgECRAN02.bmp");
  EXPECT_EQ(front.done, std::vector<int>{1});
  EXPECT_GT(ReadBytes(fs.path() + "/RgECRAN01.jpg").size(), 100u);
  EXPECT_TRUE(NoTemporaryFile(fs.path()));
}

// The run is made in the folder opened when it started: moved, it keeps the
// whole run in its new place, and a folder made at the old path meanwhile
// gets nothing; removed, it stops the run with the file it could not write.
TEST_P(SeriesFaults, FolderMovedMidRunKeepsTheRunAndOneRemovedStopsIt) {
  ScratchFolder parent;
  const std::string folder = parent / "captures";
  const auto start = [&] {
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(parent / "moved");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int n = 1; n <= 3; ++n)
      WriteBytes(folder + "/ECRAN0" + std::to_string(n) + ".bmp", Screenshot(64, 48, n));
  };

  start();
  FaultFront moved;
  moved.onShowPicture = [&](int shown) {
    if (shown == 2) {
      ASSERT_EQ(std::rename(folder.c_str(), (parent / "moved").c_str()), 0);
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
  };
  const RunResult result = RunIn(folder, moved);
  EXPECT_FALSE(result.failed) << result.message;
  EXPECT_EQ(moved.done, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ScratchFolder::Names(parent / "moved"),
            (std::set<std::string>{"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp", "RgECRAN01.bmp",
                                   "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg",
                                   "RgECRAN03.bmp", "RgECRAN03.jpg"}));
  EXPECT_TRUE(ScratchFolder::Names(folder).empty());

  start();
  FaultFront removed;
  removed.onShowPicture = [&](int shown) {
    if (shown == 2) std::filesystem::remove_all(folder);
  };
  const RunResult failed = RunIn(folder, removed);
  ASSERT_TRUE(failed.failed);
  EXPECT_EQ(failed.message, "Impossible de créer le fichier " + folder + "/RgECRAN02.bmp");
  EXPECT_EQ(removed.done, std::vector<int>{1});
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_P(SeriesFaults, ReadOnlyCropFileIsNotReplaced) {
  ScratchFolder folder;
  WriteBytes(folder / "ECRAN01.bmp", Screenshot(64, 48, 1));
  const std::string jpg = folder / "RgECRAN01.jpg";
  WriteBytes(jpg, {'o', 'l', 'd'});
  ASSERT_EQ(chmod(jpg.c_str(), 0444), 0);
  FaultFront front;
  const RunResult result = RunIn(folder.path().string(), front);
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message, "Impossible de créer le fichier " + jpg);
  EXPECT_EQ(ReadBytes(jpg), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_GT(ReadBytes(folder / "RgECRAN01.bmp").size(), 54u);  // written before
  EXPECT_TRUE(NoTemporaryFile(folder.path().string()));
}

// A picture replaced, between the existence test and the load, by something
// that is no file: the run stops at that number with the loader's message,
// and a named pipe does not block it.
TEST_P(SeriesFaults, PictureReplacedBeforeItsLoadStopsTheRun) {
  const std::map<std::string, std::function<void(const std::string&)>> replacements = {
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
      {"broken link",
       [](const std::string& p) { ASSERT_EQ(symlink("/nonexistent/x", p.c_str()), 0); }},
      {"named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const auto& [what, replace] : replacements) {
    SCOPED_TRACE(what);
    ScratchFolder folder;
    WriteBytes(folder / "ECRAN01.bmp", Screenshot(64, 48, 1));
    WriteBytes(folder / "ECRAN02.bmp", Screenshot(64, 48, 2));
    const std::string second = folder / "ECRAN02.bmp";
    FaultFront front;
    front.onShowName = [&](const std::string& name) {
      if (name == "ECRAN02.bmp") {
        ASSERT_EQ(unlink(second.c_str()), 0);
        replace(second);
      }
    };
    const RunResult result = RunIn(folder.path().string(), front);
    ASSERT_TRUE(result.failed);
    EXPECT_EQ(result.message, "Impossible d'ouvrir le fichier " + second);
    EXPECT_EQ(front.done, std::vector<int>{1});
  }
}

TEST_P(SeriesFaults, NamesThatAreNoUtf8AreFoundAndWritten) {
  ScratchFolder folder;
  // "écran" in Latin-1 bytes, as an old archive may hold it.
  const std::string prefix =
      "\xe9"
      "cran";
  WriteBytes(folder / (prefix + "01.bmp"), Screenshot(64, 48, 1));
  FaultFront front;
  const RunResult result = RunIn(folder.path().string(), front,
                                 "\xe9"
                                 "CRAN");
  ASSERT_FALSE(result.failed) << result.message;
  EXPECT_EQ(front.done, std::vector<int>{1});
  EXPECT_GT(ReadBytes(folder / "Rg\xe9"
                               "CRAN01.jpg")
                .size(),
            100u);
}

TEST_P(SeriesFaults, CropNameTooLongForTheFileSystemStopsWithItsName) {
  ScratchFolder folder;
  // 248 + "01.bmp" is a legal 254-byte name; "Rg" makes the crop's 256.
  const std::string prefix(248, 'E');
  WriteBytes(folder / (prefix + "01.bmp"), Screenshot(64, 48, 1));
  FaultFront front;
  const RunResult result = RunIn(folder.path().string(), front, prefix);
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message,
            "Impossible de créer le fichier " + folder / ("Rg" + prefix + "01.bmp"));
  EXPECT_TRUE(NoTemporaryFile(folder.path().string()));
}

// Holds the first picture, loaded and searched, until the others are
// ready, so that their crop files, written ahead, fill the small disk
// first.
class FirstPictureLast final : public LookAheadHooks {
 public:
  explicit FirstPictureLast(int last) : last_(last) {}
  void Searched(int number) override {
    if (number != 1) return;
    std::unique_lock lock(mutex_);
    heldLong_ = !readyChanged_.wait_for(lock, std::chrono::seconds(30),
                                        [&] { return ready_ == last_ - 1; });
  }
  void Ready(int number) override {
    if (number == 1) return;
    const std::lock_guard lock(mutex_);
    ++ready_;
    readyChanged_.notify_all();
  }
  bool HeldLong() {
    const std::lock_guard lock(mutex_);
    return heldLong_;
  }

 private:
  const int last_;
  std::mutex mutex_;
  std::condition_variable readyChanged_;
  int ready_ = 0;
  bool heldLong_ = false;
};

// The crop files written ahead for later pictures give their room back to
// the picture in turn whose own could not be written ahead: the disk full
// of them, it fails where one thread fails, not before.
TEST(SeriesFilesAhead, FilesWrittenAheadGiveTheirRoomToThePictureInTurn) {
  // Room for the crop files of two pictures beside the three.
  const auto run = [](int threads, LookAheadHooks* hooks, FaultFront& front) {
    SmallFileSystem fs("144k");
    if (!fs.mounted()) return std::string("not mounted");
    for (int n = 1; n <= 3; ++n)
      WriteBytes(fs.path() + "/ECRAN0" + std::to_string(n) + ".bmp", Screenshot(100, 100, n));
    SeriesNames names{fs.path(), "ECRANxx.BMP", "RgECRANxx.BMP"};
    ShownPicture shown;
    CornerTexts fields = LearnedCorners();
    std::string current;
    std::string message;
    try {
      RunSeries(names, shown, fields, front, current, {threads, false, hooks});
    } catch (const Failure& failure) {
      message = failure.what();
    }
    EXPECT_TRUE(NoTemporaryFile(fs.path()));
    return message;
  };
  SmallFileSystem probe("144k");
  PIVEX_REQUIRE_SMALL_FILE_SYSTEM(probe);
  FaultFront oneThread;
  const std::string oneThreadMessage = run(1, nullptr, oneThread);
  ASSERT_EQ(oneThreadMessage, "Erreur d'écriture dans le flux");
  ASSERT_EQ(oneThread.done, (std::vector<int>{1, 2}));
  FaultFront workers;
  FirstPictureLast hooks(3);
  EXPECT_EQ(run(3, &hooks, workers), oneThreadMessage);
  EXPECT_FALSE(hooks.HeldLong()) << "the later pictures were not made ready";
  EXPECT_EQ(workers.done, oneThread.done);
}

std::string ThreadsName(const ::testing::TestParamInfo<int>& param) {
  return param.param == 1 ? "OneThread" : param.param == 2 ? "HelperThread" : "TwoWorkers";
}

// Two workers write the crop files ahead, waiting for their names.
INSTANTIATE_TEST_SUITE_P(Threads, SeriesFaults, ::testing::Values(1, 2, 3), ThreadsName);

}  // namespace
}  // namespace pivex::engine
