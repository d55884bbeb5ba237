/*
 * Condenses a regular file's status into a stamp, compared later to notice replacement or change.
 */
#include "engine/files/FileStamp.h"

#include <sys/stat.h>

#include "engine/files/RegularFile.h"

namespace pivex::engine {
inline namespace files {

std::optional<FileStamp> Stamp(const std::string& path) {
  const std::optional<struct stat> status = RegularFileStatus(path);
  if (!status) return std::nullopt;
  // The change time moves even when a program sets the modification time back.
  return FileStamp{status->st_dev, status->st_ino, status->st_size, status->st_mtim,
                   status->st_ctim};
}

}  // namespace files
}  // namespace pivex::engine
