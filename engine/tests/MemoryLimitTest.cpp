/*
 * Checks that CgroupMemoryLimit takes the text of a process's cgroup file and two root folders,
 * and returns the lowest limit set for the group or one of its parents. One scratch tree holds the
 * limit files, and a table of cgroup texts is run against it.
 */
#include "engine/base/MemoryLimit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

using testsupport::ScratchFolder;

void WriteLimit(const std::filesystem::path& folder, const char* file, const std::string& text) {
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the limit is read.
  std::ofstream(folder / file) << text;
}

TEST(MemoryLimit, LowestLimitOfTheGroupAndItsParents) {
  ScratchFolder roots;
  const std::string unified = roots / "unified";
  const std::string memory = roots / "memory";
  WriteLimit(roots / "unified/user.slice/app", "memory.max", "max\n");
  // The group app holds "max", which sets no limit, so its lookup goes on to this parent and gives
  // 4294967296.
  WriteLimit(roots / "unified/user.slice", "memory.max", "4294967296\n");
  WriteLimit(roots / "memory/docker/abc", "memory.limit_in_bytes", "1073741824\n");
  // For /docker/abc the lower 1073741824 wins over this one; the root group gets this number as it
  // stands.
  WriteLimit(roots / "memory", "memory.limit_in_bytes", "9223372036854771712\n");
  const CgroupRoots at{unified, memory};

  struct Case {
    const char* name;
    const char* procSelfCgroup;
    std::optional<std::uint64_t> limit;
  };
  const Case cases[] = {
      {"v2, limit on a parent", "0::/user.slice/app\n", 4294967296},
      {"v2, trailing slash", "0::/user.slice/\n", 4294967296},
      {"v2, no limit up the tree", "0::/system.slice/other\n", std::nullopt},
      {"v1 memory controller", "5:cpu:/\n4:memory:/docker/abc\n", 1073741824},
      {"v1 among several controllers", "4:cpuacct,memory:/docker/abc\n", 1073741824},
      {"v1 root only: its limit is a huge number", "4:memory:/\n", 9223372036854771712u},
      {"a controller named like memory is not it", "4:memoryx:/docker/abc\n", std::nullopt},
      {"hybrid: the lower of both", "4:memory:/docker/abc\n0::/user.slice/app\n", 1073741824},
      {"nothing readable", "garbage\n\n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CgroupMemoryLimit(c.procSelfCgroup, at), c.limit) << c.name;
  }
}

}  // namespace
}  // namespace pivex::engine
