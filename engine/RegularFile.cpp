/*
 * Asks the file system anew at each call; the file type is read only once stat has succeeded.
 */
#include "engine/RegularFile.h"

namespace pivex::engine {

std::optional<struct stat> RegularFileStatus(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return status;
}

bool IsRegularFile(const std::string& path) {
  return RegularFileStatus(path).has_value();
}

}  // namespace pivex::engine
