// pivex-batch in a memory control group of its own, made by the test where
// the machine lets it: a series of small pictures then large ones runs whole
// in a group just above the bound a run keeps to with one picture in flight
// (2.5 times its largest picture and the run's overhead), on one thread, with
// one worker and with as many as the machine's cores, whose pictures in
// flight are fitted to the group; in a group too small for one picture the
// run ends with the message, never by the kernel's kill.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Messages.h"
#include "engine/series/RunBudget.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SparseBmp.h"
#include "tests/support/Spawn.h"

namespace pivex::cli {
namespace {

using testsupport::ProgramRun;
using testsupport::RunProgram;
using testsupport::ScratchFolder;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::optional<std::string> ReadSmall(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `text` into a control-group file; the reason it failed, or empty.
std::string WriteControl(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return path + ": " + std::strerror(errno);
  const ssize_t wrote = ::write(fd, text.data(), text.size());
  const int error = errno;
  ::close(fd);
  if (wrote != static_cast<ssize_t>(text.size())) return path + ": " + std::strerror(error);
  return {};
}

// The number after `key` in a file of "key value" lines (memory.oom_control,
// memory.events), or nothing.
std::optional<std::uint64_t> KeyedValue(const std::string& path, const std::string& key) {
  const std::optional<std::string> text = ReadSmall(path);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string name;
  std::uint64_t value = 0;
  while (lines >> name >> value) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> NumberIn(const std::string& path) {
  const std::optional<std::string> text = ReadSmall(path);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

bool IsCgroup2(const std::string& path) {
  struct statfs info {};
  return ::statfs(path.c_str(), &info) == 0 && info.f_type == 0x63677270;  // CGROUP2_SUPER_MAGIC
}

// A memory control group made under this process's own, with a limit, and
// removed (once empty) when it goes. cgroup v1's memory hierarchy is taken
// where this process has a place in it, else cgroup v2's where its memory
// controller is given to the children of this process's group.
class MemoryGroup {
 public:
  MemoryGroup(const MemoryGroup&) = delete;
  MemoryGroup& operator=(const MemoryGroup&) = delete;
  ~MemoryGroup() {
    if (!path_.empty()) ::rmdir(path_.c_str());
  }

  // The group, or the reason there is none.
  static std::unique_ptr<MemoryGroup> Make(std::uint64_t limit, std::string& whyNot) {
    const std::optional<std::string> own = ReadSmall("/proc/self/cgroup");
    if (!own) {
      whyNot = "/proc/self/cgroup cannot be read";
      return nullptr;
    }
    std::string v1Path, v2Path;
    bool v2 = false;
    std::istringstream lines(*own);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t first = line.find(':');
      const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
      if (line.compare(0, second + 1, "0::") == 0) {
        v2 = true;
        v2Path = line.substr(second + 1);
      } else if (controllers.find(",memory,") != std::string::npos) {
        v1Path = line.substr(second + 1);
      }
    }
    std::string reasons;
    if (!v1Path.empty()) {
      auto group = std::unique_ptr<MemoryGroup>(new MemoryGroup(false));
      if (group->Open("/sys/fs/cgroup/memory" + v1Path, limit, reasons)) return group;
    }
    if (v2) {
      for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        if (!IsCgroup2(root)) continue;
        const std::string parent = std::string(root) + v2Path;
        const std::string given = ReadSmall(parent + "/cgroup.subtree_control").value_or("");
        if ((" " + given).find(" memory") == std::string::npos) {
          reasons += parent + " does not give the memory controller to its children; ";
          continue;
        }
        auto group = std::unique_ptr<MemoryGroup>(new MemoryGroup(true));
        if (group->Open(parent, limit, reasons)) return group;
      }
    }
    whyNot = reasons.empty() ? "this process is in no memory control group" : reasons;
    return nullptr;
  }

  const std::string& path() const { return path_; }

  // The most memory the group held at once, where the system says.
  std::optional<std::uint64_t> Peak() const {
    return NumberIn(path_ + (v2_ ? "/memory.peak" : "/memory.max_usage_in_bytes"));
  }

  // How many processes the kernel killed for the group's limit, where the
  // system says.
  std::optional<std::uint64_t> Kills() const {
    return v2_ ? KeyedValue(path_ + "/memory.events", "oom_kill")
               : KeyedValue(path_ + "/memory.oom_control", "oom_kill");
  }

 private:
  explicit MemoryGroup(bool v2) : v2_(v2) {}

  bool Open(const std::string& parent, std::uint64_t limit, std::string& reasons) {
    static int made = 0;
    const std::string path =
        parent + "/pivex-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    if (::mkdir(path.c_str(), 0755) != 0) {
      reasons += "cannot make " + path + ": " + std::strerror(errno) + "; ";
      return false;
    }
    path_ = path;
    const std::string bytes = std::to_string(limit);
    std::string failed =
        WriteControl(path + (v2_ ? "/memory.max" : "/memory.limit_in_bytes"), bytes);
    // Swap must not take what the limit keeps out of memory: with swap the
    // run could go over the bound and not be killed.
    const std::string swap = path + (v2_ ? "/memory.swap.max" : "/memory.memsw.limit_in_bytes");
    if (failed.empty() && std::filesystem::exists(swap)) {
      failed = WriteControl(swap, v2_ ? "0" : bytes);
    }
    if (!failed.empty()) {
      reasons += "cannot set the limit: " + failed + "; ";
      return false;
    }
    return true;
  }

  bool v2_;
  std::string path_;
};

// Runs pivex-batch with `args` inside `group`: a shell puts itself into the
// group, then becomes pivex-batch, so that nothing of the run is outside it.
// AddressSanitizer keeps the memory freed in a quarantine of 256 MB, which
// the program does not hold: it keeps none here, so that the bound is the
// program's.
// Why no process can run in a memory group of `limit` bytes here; empty
// when one can.
std::string WhyNoGroupHere(std::uint64_t limit) {
  std::string whyNot;
  const std::unique_ptr<MemoryGroup> group = MemoryGroup::Make(limit, whyNot);
  if (!group) return "no memory control group can be made here: " + whyNot;
  const ProgramRun entered =
      RunProgram("/bin/sh", {"-c", R"(echo $$ >"$1/cgroup.procs")", "sh", group->path()});
  if (entered.exitCode != 0)
    return "no process can be put into " + group->path() + ": " + entered.err;
  return {};
}

ProgramRun RunInGroup(const MemoryGroup& group, const std::vector<std::string>& args) {
  std::vector<std::string> shellArgs = {"-c",
                                        R"(echo $$ >"$1/cgroup.procs" && shift &&
         ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" exec "$@")",
                                        "sh", group.path(), PIVEX_BATCH};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  return RunProgram("/bin/sh", shellArgs);
}

// A 32-bit BMP file of width x height, black but for two red pixels, at
// (10, 10) and (60, 40) (top row first), its pixels otherwise a hole in the
// file (the file system gives zeros), so that a large picture costs no disk
// and its crop is small.
void WriteMarkedBmp(const std::string& path, std::int32_t width, std::int32_t height) {
  const std::uint64_t row = testsupport::SparseBmpRow(width, 32);
  const int fd = testsupport::WriteSparseBmp(path, width, height, 32);
  ASSERT_GE(fd, 0) << path;
  const std::uint8_t red[4] = {0, 0, 255, 0};  // blue, green, red, unused
  for (const auto& [x, y] : {std::pair{10, 10}, std::pair{60, 40}}) {
    const std::uint64_t at =
        54 + row * static_cast<std::uint64_t>(height - 1 - y) + static_cast<std::uint64_t>(x) * 4;
    EXPECT_EQ(::pwrite(fd, red, sizeof red, static_cast<off_t>(at)), 4);
  }
  ::close(fd);
}

// ThreadSanitizer's shadow of every byte touched is charged to the group, so
// that the bound would not be the program's. (AddressSanitizer's run keeps
// to it: its own memory, some 24 MB for this series, fits in what the
// bound leaves besides the pictures.)
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// 6000 x 6000 (144 MB); under AddressSanitizer 4000 x 3000 (48 MB), large
// enough that the pictures decide, small enough that its shadow of them
// fits in what the bound leaves besides the pictures.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int32_t kLargeWidth = 4000;
constexpr std::int32_t kLargeHeight = 3000;
#else
constexpr std::int32_t kLargeWidth = 6000;
constexpr std::int32_t kLargeHeight = 6000;
#endif
constexpr std::uint64_t kLargeBytes = std::uint64_t{kLargeWidth} * kLargeHeight * 4;
constexpr int kLast = 8;  // three small pictures, then five large ones

// What a run may hold with the series' largest picture, as the README promises.
constexpr std::uint64_t kBound = kLargeBytes * 5 / 2 + engine::kRunOverheadBytes;

// The kernel keeps a group's limit in whole pages, rounded down, and the
// program refuses a picture whose run would not fit in it: a group just
// above the bound is the bound rounded up to a page. No more margin: the
// page cache of the files the run reads and writes is charged to the group
// too, but the kernel takes it back before it kills (measured with the
// files' pages evicted before each run: peak at the limit, never a kill).
std::uint64_t PageRounded(std::uint64_t bytes, bool up) {
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return (up ? bytes + page - 1 : bytes) / page * page;
}

// Drops what the page cache holds of a file, so that a run reads it anew and
// its group is charged for it.
void Evict(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0) << path;
  ::close(fd);
}

struct GroupCase {
  const char* what;
  std::uint64_t limit;
  const char* threads;  // empty: as many as the cores
  int exitCode;
  std::string err;
  std::set<std::string> written;
};

std::string ThreadsLabel(const char* threads) {
  return *threads != '\0' ? threads : "default threads";
}

std::set<std::string> CropFilesOf(int last) {
  std::set<std::string> names;
  for (int number = 1; number <= last; ++number) {
    const std::string stem = "RgECRAN0" + std::to_string(number);
    names.insert(stem + ".bmp");
    names.insert(stem + ".jpg");
  }
  return names;
}

TEST(BatchMemoryGroup, AMixedSeriesKeepsToTheBoundAndAGroupTooSmallGetsTheMessage) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer's shadow memory is charged to the group, so the bound "
                    "would not be the program's";
  }
  const std::string tooSmall = "ECRAN04.bmp : " + std::string(messages::kSystemResources) + ".\n";
  const std::vector<GroupCase> cases = {
      {"just above the bound", PageRounded(kBound, true), "-j1", 0, "", CropFilesOf(kLast)},
      {"just above the bound", PageRounded(kBound, true), "-j2", 0, "", CropFilesOf(kLast)},
      {"just above the bound", PageRounded(kBound, true), "", 0, "", CropFilesOf(kLast)},
      {"a page below the bound", PageRounded(kBound, false) - PageRounded(1, true), "-j2", 1,
       tooSmall, CropFilesOf(3)},
      {"too small for one picture", kLargeBytes * 3 / 2, "-j1", 1, tooSmall, CropFilesOf(3)},
      {"a page below the bound", PageRounded(kBound, false) - PageRounded(1, true), "", 1, tooSmall,
       CropFilesOf(3)},
      {"too small for one picture", kLargeBytes * 3 / 2, "-j2", 1, tooSmall, CropFilesOf(3)},
      {"too small for one picture", kLargeBytes * 3 / 2, "", 1, tooSmall, CropFilesOf(3)},
  };
  if (const std::string whyNot = WhyNoGroupHere(kBound); !whyNot.empty()) GTEST_SKIP() << whyNot;
  const ScratchFolder folder;
  for (int number = 1; number <= 3; ++number)
    WriteMarkedBmp(folder / ("ECRAN0" + std::to_string(number) + ".bmp"), 100, 100);
  for (int number = 4; number <= kLast; ++number)
    WriteMarkedBmp(folder / ("ECRAN0" + std::to_string(number) + ".bmp"), kLargeWidth,
                   kLargeHeight);
  for (const GroupCase& test : cases) {
    SCOPED_TRACE(std::string(test.what) + ", limit " + std::to_string(test.limit) + " bytes, " +
                 ThreadsLabel(test.threads));
    for (int number = 1; number <= kLast; ++number)
      Evict(folder / ("ECRAN0" + std::to_string(number) + ".bmp"));
    std::string whyNot;
    const std::unique_ptr<MemoryGroup> group = MemoryGroup::Make(test.limit, whyNot);
    ASSERT_TRUE(group) << whyNot;
    std::vector<std::string> args = {"--hg-colour", "255", "--bd-colour", "255",
                                     folder / "ECRAN01.bmp"};
    if (*test.threads != '\0') args.insert(args.begin(), test.threads);
    const ProgramRun run = RunInGroup(*group, args);
    const std::optional<std::uint64_t> peak = group->Peak();
    const std::string peakText = peak ? std::to_string(*peak) + " bytes" : "unknown";
    ASSERT_NE(run.signal, SIGKILL)
        << "the kernel killed pivex-batch: the run went over its group's limit (peak " << peakText
        << ")\n"
        << run.err;
    EXPECT_EQ(group->Kills().value_or(0), 0u) << "the kernel killed a process of the group";
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, test.exitCode) << run.err;
    EXPECT_EQ(run.err, test.err);
    std::set<std::string> written;
    for (const std::string& name : folder.Names()) {
      if (!name.starts_with("ECRAN")) written.insert(name);
    }
    EXPECT_EQ(written, test.written);
    for (const std::string& name : written) {
      EXPECT_GT(std::filesystem::file_size(folder / name), 0u) << name;
      std::filesystem::remove(folder / name);
    }
    ::testing::Test::RecordProperty(
        std::string("peak ") + test.what + " " + ThreadsLabel(test.threads), peakText);
    std::cout << test.what << ", " << ThreadsLabel(test.threads) << ": peak " << peakText
              << " in a limit of " << test.limit << " bytes\n";
  }
}

// An RGB PNG file of 100 x 100, black but for two red pixels, at (10, 10)
// and (60, 40).
std::vector<std::uint8_t> MarkedPng() {
  testsupport::PngLayout layout;
  layout.width = 100;
  layout.height = 100;
  std::vector<std::uint8_t> samples(std::size_t{100} * 100 * 3);
  for (const auto& [x, y] : {std::pair{10, 10}, std::pair{60, 40}})
    samples[(static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x)) * 3] = 255;
  return testsupport::MakePng(layout, samples);
}

// An interlaced picture is held with its samples while it loads: 5000 x 4000
// of 16-bit RGBA takes 160 MB in memory and 160 MB of samples. Asked for
// apart, each fitted a group of 430 MB, whose run then went over it as the
// second large picture loaded beside the first, shown; counted together,
// the picture is refused with the message, on any thread count.
TEST(BatchMemoryGroup, AnInterlacedPictureIsCountedWithItsSamples) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer's shadow memory is charged to the group, so the bound "
                    "would not be the program's";
  }
  constexpr std::uint64_t kLimit = 430 * kMiB;
  if (const std::string whyNot = WhyNoGroupHere(kLimit); !whyNot.empty()) GTEST_SKIP() << whyNot;
  const ScratchFolder folder;
  for (int number = 1; number <= 2; ++number)
    testsupport::WriteBytes(folder / ("ECRAN0" + std::to_string(number) + ".png"), MarkedPng());
  {
    testsupport::PngLayout layout;
    layout.width = 5000;
    layout.height = 4000;
    layout.colourType = 6;
    layout.bitDepth = 16;
    layout.interlaced = true;
    testsupport::WriteBytes(
        folder / "ECRAN03.png",
        testsupport::MakePng(layout, std::vector<std::uint8_t>(PngRowBytes(layout) * 4000)));
  }
  for (int number = 4; number <= 5; ++number)
    std::filesystem::copy_file(folder / "ECRAN03.png",
                               folder / ("ECRAN0" + std::to_string(number) + ".png"));
  const std::string refused = "ECRAN03.png : " + std::string(messages::kSystemResources) + ".\n";
  const std::set<std::string> written = {"RgECRAN01.jpg", "RgECRAN01.png", "RgECRAN02.jpg",
                                         "RgECRAN02.png"};
  for (const char* threads : {"-j1", "-j4", ""}) {
    SCOPED_TRACE(ThreadsLabel(threads));
    std::string whyNot;
    const std::unique_ptr<MemoryGroup> group = MemoryGroup::Make(kLimit, whyNot);
    ASSERT_TRUE(group) << whyNot;
    std::vector<std::string> args = {"--hg-colour", "255", "--bd-colour", "255",
                                     folder / "ECRAN01.png"};
    if (*threads != '\0') args.insert(args.begin(), threads);
    const ProgramRun run = RunInGroup(*group, args);
    ASSERT_NE(run.signal, SIGKILL)
        << "the kernel killed pivex-batch: the run went over its group's limit\n"
        << run.err;
    EXPECT_EQ(group->Kills().value_or(0), 0u) << "the kernel killed a process of the group";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, refused);
    std::set<std::string> names;
    for (const std::string& name : folder.Names()) {
      if (!name.starts_with("ECRAN")) names.insert(name);
    }
    EXPECT_EQ(names, written);
    for (const std::string& name : names) std::filesystem::remove(folder / name);
  }
}

}  // namespace
}  // namespace pivex::cli
