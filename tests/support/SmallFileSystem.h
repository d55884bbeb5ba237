#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/ScratchFolder.h"

// A tmpfs of a few kilobytes in a scratch folder, so that a test can fill
// it or turn it read-only under a run. Only root can mount: elsewhere the
// test is skipped, visibly. Where root cannot mount, the test fails rather
// than pass untested.
namespace pivex::testsupport {

class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& size) : path_((scratch_.path() / "small").string()) {
    std::filesystem::create_directory(path_);
    if (geteuid() != 0) return;
    const std::string options = "size=" + size;
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }

  static bool CanMount() { return geteuid() == 0; }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Remounts the file system read-only; false when that failed.
  bool MakeReadOnly() {
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  ScratchFolder scratch_;
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace pivex::testsupport

// Skips the test where nobody may mount; fails it where mounting failed.
#define PIVEX_REQUIRE_SMALL_FILE_SYSTEM(fs)                                              \
  do {                                                                                   \
    if (!::pivex::testsupport::SmallFileSystem::CanMount())                              \
      GTEST_SKIP() << "mounting a small file system needs root";                         \
    ASSERT_TRUE((fs).mounted()) << "cannot mount a small file system: " << (fs).error(); \
  } while (false)
