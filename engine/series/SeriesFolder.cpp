#include "engine/series/SeriesFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/files/RegularFile.h"
#include "engine/files/WorkFolder.h"
#include "engine/series/SeriesNaming.h"

namespace pivex::engine {
inline namespace series {

std::string FoldCase(const std::string& name) {
  return UpperCase(name);
}

SeriesFolder::SeriesFolder(const std::string& folder, const std::string& samplePath)
    : folder_(folder) {
  if (!samplePath.empty() && WorkDirectoryOf(samplePath) == folder_) {
    sampleName_ = FileNamePart(samplePath);
  }
  // The names built from an empty work directory lie in the root. The
  // folder is read through the run's held work folder when it is that one.
  const FileLocation location = Locate(folder_ + "/.");
  const int listed = openat(location.folder, location.held ? "." : location.name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (dir == nullptr) {
    if (listed >= 0) ::close(listed);
    return;  // unreadable: only exact names can be found
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    byFoldedName_[FoldCase(name)].emplace_back(name);
  }
  ::closedir(dir);
  // std::string compares its characters as unsigned bytes: byte order.
  for (auto& entry : byFoldedName_) std::sort(entry.second.begin(), entry.second.end());
}

std::optional<std::string> SeriesFolder::Find(const std::string& path) const {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string foldedName = FoldCase(path.substr(nameStart));
  std::string candidate = path.substr(0, nameStart);
  if (!sampleName_.empty() && FoldCase(sampleName_) == foldedName) {
    candidate += sampleName_;
    if (IsRegularFile(candidate)) return candidate;
  }
  if (IsRegularFile(path)) return path;
  const auto names = byFoldedName_.find(foldedName);
  if (names == byFoldedName_.end()) return std::nullopt;
  for (const std::string& name : names->second) {
    candidate.resize(nameStart);
    candidate += name;
    if (candidate != path && IsRegularFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace series
}  // namespace pivex::engine
