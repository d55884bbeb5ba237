#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pivex::engine {
inline namespace base {

// The memory this process may use: the lower of the machine's memory and
// the memory limit of its control group, read once.
std::uint64_t UsableMemory();

// The memory the pictures of a series run may use: UsableMemory but
// kProgramBytes (base/RunMemory.h).
std::size_t PicturesMemory();

// Where the control-group file systems are mounted.
struct CgroupRoots {
  std::string unified;  // cgroup v2
  std::string memory;   // the memory controller of cgroup v1
};

// The lowest memory limit over a process's control group and its parents,
// from the text of its /proc/self/cgroup: memory.max (cgroup v2) or
// memory.limit_in_bytes (cgroup v1) under the given roots. None when no
// group has a limit or none can be read.
std::optional<std::uint64_t> CgroupMemoryLimit(std::string_view procSelfCgroup,
                                               const CgroupRoots& roots);

}  // namespace base
}  // namespace pivex::engine
