#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

namespace pivex::engine {
inline namespace files {

// A file's identity and last change: whether the file at a path is still the
// one that was read.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The stamp of the regular file at `path`; none when there is no such file.
std::optional<FileStamp> Stamp(const std::string& path);

}  // namespace files
}  // namespace pivex::engine
