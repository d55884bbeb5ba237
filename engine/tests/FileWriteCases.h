#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/files/FileWrite.h"

// What the tests of saving a file share: the bytes of a file before and
// after, a replacement made whole, what a write throws.
namespace pivex::engine::testing {

inline const std::vector<std::uint8_t> kOld = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};
inline const std::vector<std::uint8_t> kNew = {'n', 'e', 'w'};

// The message of the failure that `write` throws, or "" when it throws none.
inline std::string FailureOf(const std::function<void()>& write) {
  try {
    write();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

inline void Replace(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FileReplacement file(path);
  file.Write(bytes);
  file.Commit();
}

inline struct stat StatusOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

inline mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace pivex::engine::testing
