#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/Spawn.h"

// A real FUSE mount of a folder on another (bindfs), unmounted when it goes.
// Where none can be made (no bindfs or fusermount, no /dev/fuse, a mount
// refused) it says why, for the test to skip visibly.
namespace pivex::testsupport {

class FuseMount {
 public:
  FuseMount(const std::string& under, const std::string& mounted) : mounted_(mounted) {
    const std::optional<std::string> bindfs = FindProgram("bindfs");
    fusermount_ = FindProgram("fusermount3");
    if (!fusermount_) fusermount_ = FindProgram("fusermount");
    if (!bindfs || !fusermount_) {
      why_ = "no FUSE tool (bindfs, fusermount) is installed";
      return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "/dev/fuse cannot be opened";
      return;
    }
    const ProgramRun mount = RunProgram(*bindfs, {under, mounted});
    if (mount.exitCode != 0) {
      why_ = "bindfs cannot mount here: " + mount.err;
      return;
    }
    mountedNow_ = true;
    struct stat below {
    }, above{};
    if (stat(under.c_str(), &below) != 0 || stat(mounted.c_str(), &above) != 0 ||
        below.st_dev == above.st_dev) {
      ADD_FAILURE() << "nothing was mounted on " << mounted;
    }
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  ~FuseMount() {
    if (mountedNow_) {
      EXPECT_EQ(RunProgram(*fusermount_, {"-u", mounted_}).exitCode, 0);
    }
  }

  // Empty when mounted; else why not.
  const std::string& why() const { return why_; }

 private:
  std::string mounted_;
  std::optional<std::string> fusermount_;
  std::string why_;
  bool mountedNow_ = false;
};

}  // namespace pivex::testsupport
