#include "engine/files/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/files/Descriptor.h"
#include "engine/files/WorkFolder.h"

namespace pivex::engine {

namespace {

constexpr std::string_view kPrefix = ".pivex-";
constexpr std::size_t kRandomLetters = 6;

// `text` as a number; nothing when it is empty or holds anything but digits.
template <typename Number>
std::optional<Number> Digits(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Whether the process of `writer` still runs: the same id with the same
// start time. Where the kernel does not say, it is taken to run.
bool StillRuns(const TemporaryWriter& writer) {
  if (kill(writer.pid, 0) != 0 && errno == ESRCH) return false;
  // A writer that could not learn its start time is known by its id alone.
  if (writer.start == 0) return true;
  const std::optional<unsigned long long> start = ProcessStart(writer.pid);
  if (!start) {
    // Gone between the two questions, or /proc not telling.
    return !(kill(writer.pid, 0) != 0 && errno == ESRCH);
  }
  return *start == writer.start;
}

}  // namespace

std::optional<unsigned long long> ProcessStart(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The command's name, in parentheses, may hold blanks and parentheses: the
  // fields are counted from the last ")", which ends it.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(stat).substr(close + 1);
  // The state is field 3; the start time field 22.
  for (int field = 3; field < 22; ++field) {
    const std::size_t blank = rest.find_first_not_of(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    rest = rest.substr(blank);
    const std::size_t end = rest.find(' ');
    if (end == std::string_view::npos) return std::nullopt;
    rest = rest.substr(end);
  }
  rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
  return Digits<unsigned long long>(rest.substr(0, rest.find_first_of(" \n")));
}

std::string TemporaryName() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kRandomLetters] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                                    (static_cast<unsigned long long>(getpid()) << 20);
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  // A process that cannot learn its own start time writes 0: its files are
  // then kept as long as any process of its id runs (StillRuns).
  const pid_t self = getpid();
  std::string name(kPrefix);
  name += std::to_string(self) + "-" + std::to_string(ProcessStart(self).value_or(0)) + "-";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

std::optional<TemporaryWriter> WriterOf(const std::string& name) {
  std::string_view rest(name);
  if (!rest.starts_with(kPrefix)) return std::nullopt;
  rest.remove_prefix(kPrefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::size_t secondDash = rest.find('-', dash + 1);
  if (secondDash == std::string_view::npos || rest.size() - secondDash - 1 != kRandomLetters)
    return std::nullopt;
  const auto pid = Digits<pid_t>(rest.substr(0, dash));
  const auto start = Digits<unsigned long long>(rest.substr(dash + 1, secondDash - dash - 1));
  if (!pid || *pid <= 0 || !start) return std::nullopt;
  return TemporaryWriter{*pid, *start};
}

void RemoveAbandonedTemporaries(int folder) {
  // The folder is listed through a descriptor of its own, so that `folder`
  // keeps its reading position and stays open.
  Descriptor listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.open()) return;
  DIR* dir = fdopendir(listed.get());
  if (dir == nullptr) return;
  (void)listed.Release();
  std::vector<std::string> abandoned;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const std::optional<TemporaryWriter> writer = WriterOf(name);
    if (writer && !StillRuns(*writer)) abandoned.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : abandoned) {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
      (void)unlinkat(folder, name.c_str(), 0);
  }
}

void RemoveAbandonedTemporaries(const std::string& folderPath) {
  // Through the held work folder when it is that one.
  const FileLocation location = Locate(folderPath + "/.");
  const Descriptor folder(openat(location.folder, location.held ? "." : location.name.c_str(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.open()) RemoveAbandonedTemporaries(folder.get());
}

}  // namespace pivex::engine
