/*
 * Works out a memory budget in bytes. UsableMemory starts from the machine's physical memory and
 * lowers it to the tightest control-group limit, which CgroupMemoryLimit finds by taking group
 * paths from the process's cgroup text and climbing each one to its root. PicturesMemory then sets
 * the program's own share aside. A limit that cannot be read counts as none, so the machine's
 * figure stands.
 */
#include "engine/base/MemoryLimit.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/base/RunMemory.h"

namespace pivex::engine {
inline namespace base {

namespace {

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A limit file's number; "max" and anything unreadable are no limit.
std::optional<std::uint64_t> LimitIn(const std::string& path) {
  const std::optional<std::string> text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  // "max" stops at its first character; a number beyond 64 bits gives an error and is no limit
  // either. The newline after a number is left unread.
  if (error != std::errc() || stop == begin) return std::nullopt;
  return value;
}

// The lowest limit in `file` of the group at `path` under `root` and of each
// of its parents up to the root.
std::optional<std::uint64_t> LowestUpTheTree(const std::string& root, std::string path,
                                             const char* file) {
  std::optional<std::uint64_t> lowest;
  for (;;) {
    while (path.ends_with('/')) path.pop_back();
    if (const std::optional<std::uint64_t> limit = LimitIn(root + path + "/" + file))
      lowest = lowest ? std::min(*lowest, *limit) : *limit;
    if (path.empty()) return lowest;
    // Cuts the last name but keeps its slash, which the next turn strips: "/a/b" becomes "/a",
    // then "", where the root's own file is read before returning. Without a slash, npos + 1 is 0
    // and the whole path goes, so the loop still ends.
    path.erase(path.rfind('/') + 1);
  }
}

bool HasMemoryController(std::string_view controllers) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    // Compares whole names between commas; with no comma left, substr takes the rest.
    if (controllers.substr(0, comma) == "memory") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

std::uint64_t MachineMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 when it cannot tell; 4 GiB is assumed then.
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 32;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace

std::optional<std::uint64_t> CgroupMemoryLimit(std::string_view procSelfCgroup,
                                               const CgroupRoots& roots) {
  std::optional<std::uint64_t> lowest;
  const auto take = [&lowest](std::optional<std::uint64_t> limit) {
    if (limit) lowest = lowest ? std::min(*lowest, *limit) : *limit;
  };
  // Lines of "id:controllers:path"; cgroup v2 is the line "0::path".
  std::istringstream lines{std::string(procSelfCgroup)};
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    // A missing first colon is passed on as npos, since npos + 1 would wrap to 0 and search from
    // the start.
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    // Only the first two colons split the line, so a path may contain colons itself.
    const std::string path = line.substr(second + 1);
    if (line.compare(0, second + 1, "0::") == 0) {
      take(LowestUpTheTree(roots.unified, path, "memory.max"));
    } else if (HasMemoryController(controllers)) {
      take(LowestUpTheTree(roots.memory, path, "memory.limit_in_bytes"));
    }
  }
  return lowest;
}

std::uint64_t UsableMemory() {
  // Initialised by the first call, even with several threads calling; a limit changed later is not
  // seen.
  static const std::uint64_t bytes = [] {
    std::uint64_t usable = MachineMemory();
    if (const std::optional<std::string> cgroup = ReadSmallFile("/proc/self/cgroup")) {
      // Pure cgroup v2 is mounted at /sys/fs/cgroup; a hybrid system mounts it
      // at /sys/fs/cgroup/unified beside the v1 controllers.
      for (const char* unified : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        if (const std::optional<std::uint64_t> limit =
                CgroupMemoryLimit(*cgroup, {unified, "/sys/fs/cgroup/memory"}))
          usable = std::min(usable, *limit);
      }
    }
    return usable;
  }();
  return bytes;
}

std::size_t PicturesMemory() {
  const std::uint64_t usable = UsableMemory();
  // The subtraction is unsigned and would wrap to a huge budget if usable were below
  // kProgramBytes; 0 is given instead.
  const std::uint64_t pictures = usable > kProgramBytes ? usable - kProgramBytes : 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(pictures, SIZE_MAX));
}

}  // namespace base
}  // namespace pivex::engine
