// What the disk and the folder can do to a run: every fault ends the run
// with its message, leaves no half-written or temporary file, and keeps the
// files written before it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/BmpWriter.h"
#include "engine/CornerFields.h"
#include "engine/Failure.h"
#include "engine/PixelRead.h"
#include "engine/SeriesRun.h"
#include "engine/ShownPicture.h"

namespace pivex::engine {
namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A screenshot-like 24-bit picture with four marker colours framing a
// rectangle, so that every run crops it to (10, 10)-(w-10, h-10).
constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

std::vector<std::uint8_t> Screenshot(std::int32_t w, std::int32_t h, int seed) {
  Picture picture(PictureFormat{}, w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = picture.row(y);
    for (std::int32_t x = 0; x < w; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(40 + (x * 7 + seed) % 100);
      row[3 * x + 1] = static_cast<std::uint8_t>(40 + (y * 3 + seed) % 100);
      row[3 * x + 2] = static_cast<std::uint8_t>(40 + (x + y) % 100);
    }
  }
  auto put = [&](std::int32_t x, std::int32_t y, std::int32_t colour) {
    std::uint8_t* p = picture.row(y) + 3 * x;
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
  };
  put(10, 10, kRed);
  put(w - 10, 10, kGreen);
  put(10, h - 10, kBlue);
  put(w - 10, h - 10, kYellow);
  std::vector<std::uint8_t> bytes;
  EncodeBmp(picture, w, h, bytes);
  return bytes;
}

CornerTexts LearnedCorners() {
  CornerTexts fields;
  fields.SetP(Corner::HG, ColourText(kRed));
  fields.SetP(Corner::HD, ColourText(kGreen));
  fields.SetP(Corner::BG, ColourText(kBlue));
  fields.SetP(Corner::BD, ColourText(kYellow));
  return fields;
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

RunResult RunIn(const std::string& folder, FaultFront& front, const std::string& prefix = "ECRAN") {
  SeriesNames names{folder, prefix + "xx.BMP", "Rg" + prefix + "xx.BMP"};
  ShownPicture shown;
  CornerTexts fields = LearnedCorners();
  std::string current;
  try {
    RunSeries(names, shown, fields, front, current);
  } catch (const Failure& failure) {
    return {true, failure.what()};
  }
  return {};
}

bool NoTemporaryFile(const std::string& folder) {
  for (const std::string& name : Names(folder))
    if (name.rfind(".pivex", 0) == 0) return false;
  return true;
}

// A private tmpfs, so that a test can fill it or make it read-only. Only
// root can mount; elsewhere the tests that need it are skipped, visibly.
// When root cannot mount, the test fails: it must not pass untested.
class Tmpfs {
 public:
  explicit Tmpfs(const char* size) {
    char pattern[] = "/tmp/pivex-fault-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return;
    path_ = made;
    const std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~Tmpfs() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) rmdir(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  bool ReadOnly() {
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

#define REQUIRE_TMPFS(fs)                                                      \
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";           \
  ASSERT_TRUE((fs).mounted()) << "cannot mount a tmpfs: " << (fs).error()

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/pivex-series-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SeriesFaults, DiskFullWhileWritingACropFileEndsTheRunAndKeepsEarlierFiles) {
  Tmpfs fs("128k");
  REQUIRE_TMPFS(fs);
  // Three pictures of 32 KB on disk, crop files of about 28 KB a picture:
  // the disk fills while the second picture's files are written.
  for (int n = 1; n <= 3; ++n)
    WriteAll(fs.path() + "/ECRAN0" + std::to_string(n) + ".bmp", Screenshot(100, 100, n));
  FaultFront front;
  const RunResult result = RunIn(fs.path(), front);
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message, "Erreur d'écriture dans le flux");
  EXPECT_TRUE(NoTemporaryFile(fs.path()));
  ASSERT_FALSE(front.done.empty());
  EXPECT_LT(front.done.size(), 3u);

  // What was written before the fault is whole: the same bytes as a run in
  // a folder with room.
  TempFolder roomy;
  for (int n = 1; n <= 3; ++n)
    WriteAll(roomy.path() + "/ECRAN0" + std::to_string(n) + ".bmp", Screenshot(100, 100, n));
  FaultFront reference;
  ASSERT_FALSE(RunIn(roomy.path(), reference).failed);
  for (int n : front.done) {
    for (const char* ext : {".bmp", ".jpg"}) {
      const std::string name = "/RgECRAN0" + std::to_string(n) + ext;
      EXPECT_EQ(ReadAll(fs.path() + name), ReadAll(roomy.path() + name)) << name;
    }
  }
}

TEST(SeriesFaults, FolderTurningReadOnlyMidRunStopsWithTheCropFileName) {
  Tmpfs fs("4m");
  REQUIRE_TMPFS(fs);
  for (int n = 1; n <= 3; ++n)
    WriteAll(fs.path() + "/ECRAN0" + std::to_string(n) + ".bmp", Screenshot(64, 48, n));
  FaultFront front;
  bool remounted = false;
  front.onShowPicture = [&](int shown) {
    if (shown == 2) remounted = fs.ReadOnly();
  };
  const RunResult result = RunIn(fs.path(), front);
  ASSERT_TRUE(remounted) << "remounting read-only failed";
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message, "Impossible de créer le fichier " + fs.path() + "/RgECRAN02.bmp");
  EXPECT_EQ(front.done, std::vector<int>{1});
  EXPECT_GT(ReadAll(fs.path() + "/RgECRAN01.jpg").size(), 100u);
  EXPECT_TRUE(NoTemporaryFile(fs.path()));
}

TEST(SeriesFaults, FolderDisappearingMidRunStopsAndEarlierFilesStay) {
  TempFolder parent;
  const std::string folder = parent.path() + "/captures";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  for (int n = 1; n <= 3; ++n)
    WriteAll(folder + "/ECRAN0" + std::to_string(n) + ".bmp", Screenshot(64, 48, n));
  FaultFront front;
  front.onShowPicture = [&](int shown) {
    if (shown == 2) {
      ASSERT_EQ(std::rename(folder.c_str(), (parent.path() + "/moved").c_str()), 0);
    }
  };
  const RunResult result = RunIn(folder, front);
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message, "Impossible de créer le fichier " + folder + "/RgECRAN02.bmp");
  EXPECT_EQ(front.done, std::vector<int>{1});
  const std::vector<std::string> left = Names(parent.path() + "/moved");
  EXPECT_EQ(left, (std::vector<std::string>{"ECRAN01.bmp", "ECRAN02.bmp", "ECRAN03.bmp",
                                            "RgECRAN01.bmp", "RgECRAN01.jpg"}));
}

TEST(SeriesFaults, ReadOnlyCropFileIsNotReplaced) {
  TempFolder folder;
  WriteAll(folder.path() + "/ECRAN01.bmp", Screenshot(64, 48, 1));
  const std::string jpg = folder.path() + "/RgECRAN01.jpg";
  WriteAll(jpg, {'o', 'l', 'd'});
  ASSERT_EQ(chmod(jpg.c_str(), 0444), 0);
  FaultFront front;
  const RunResult result = RunIn(folder.path(), front);
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message, "Impossible de créer le fichier " + jpg);
  EXPECT_EQ(ReadAll(jpg), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_GT(ReadAll(folder.path() + "/RgECRAN01.bmp").size(), 54u);  // written before
  EXPECT_TRUE(NoTemporaryFile(folder.path()));
}

// A picture replaced, between the existence test and the load, by something
// that is no file: the run stops at that number with the loader's message,
// and a named pipe does not block it.
TEST(SeriesFaults, PictureReplacedBeforeItsLoadStopsTheRun) {
  const std::map<std::string, std::function<void(const std::string&)>> replacements = {
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
      {"broken link", [](const std::string& p) { ASSERT_EQ(symlink("/nonexistent/x", p.c_str()), 0); }},
      {"named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const auto& [what, replace] : replacements) {
    SCOPED_TRACE(what);
    TempFolder folder;
    WriteAll(folder.path() + "/ECRAN01.bmp", Screenshot(64, 48, 1));
    WriteAll(folder.path() + "/ECRAN02.bmp", Screenshot(64, 48, 2));
    const std::string second = folder.path() + "/ECRAN02.bmp";
    FaultFront front;
    front.onShowName = [&](const std::string& name) {
      if (name == "ECRAN02.bmp") {
        ASSERT_EQ(unlink(second.c_str()), 0);
        replace(second);
      }
    };
    const RunResult result = RunIn(folder.path(), front);
    ASSERT_TRUE(result.failed);
    EXPECT_EQ(result.message, "Impossible d'ouvrir le fichier " + second);
    EXPECT_EQ(front.done, std::vector<int>{1});
  }
}

TEST(SeriesFaults, NamesThatAreNoUtf8AreFoundAndWritten) {
  TempFolder folder;
  // "écran" in Latin-1 bytes, as an old archive may hold it.
  const std::string prefix = "\xe9" "cran";
  WriteAll(folder.path() + "/" + prefix + "01.bmp", Screenshot(64, 48, 1));
  FaultFront front;
  const RunResult result = RunIn(folder.path(), front, "\xe9" "CRAN");
  ASSERT_FALSE(result.failed) << result.message;
  EXPECT_EQ(front.done, std::vector<int>{1});
  EXPECT_GT(ReadAll(folder.path() + "/Rg\xe9" "CRAN01.jpg").size(), 100u);
}

TEST(SeriesFaults, CropNameTooLongForTheFileSystemStopsWithItsName) {
  TempFolder folder;
  // 248 + "01.bmp" is a legal 254-byte name; "Rg" makes the crop's 256.
  const std::string prefix(248, 'E');
  WriteAll(folder.path() + "/" + prefix + "01.bmp", Screenshot(64, 48, 1));
  FaultFront front;
  const RunResult result = RunIn(folder.path(), front, prefix);
  ASSERT_TRUE(result.failed);
  EXPECT_EQ(result.message, "Impossible de créer le fichier " + folder.path() + "/Rg" + prefix + "01.bmp");
  EXPECT_TRUE(NoTemporaryFile(folder.path()));
}

}  // namespace
}  // namespace pivex::engine
