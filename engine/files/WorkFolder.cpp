#include "engine/files/WorkFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"

namespace pivex::engine {
inline namespace files {

namespace {

// The held folder, shared by the run's threads (the look-ahead's loads).
struct Held {
  std::mutex mutex;
  std::string key;  // FolderKey of its path; empty: none held
  Descriptor folder;
  int holds = 0;
};

Held& TheHeld() {
  static Held held;
  return held;
}

// A folder's path as it is compared: without the slashes that end it, the
// root as "/".
std::string FolderKey(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "/" : folder;
}

}  // namespace

HeldWorkFolder::HeldWorkFolder(const std::string& folder, const std::string& openedAs) {
  Held& held = TheHeld();
  const std::lock_guard lock(held.mutex);
  if (held.holds > 0) {
    // Inside a hold of the same folder: its descriptor serves.
    if (held.key == FolderKey(folder)) {
      ++held.holds;
      counted_ = true;
    }
    return;
  }
  // A folder that cannot be opened is not held: its files are reached by
  // their paths, and the run finds what they find.
  const std::string& openPath = openedAs.empty() ? FolderKey(folder) : openedAs;
  Descriptor opened(open(openPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!opened.open()) return;
  held.folder = std::move(opened);
  held.key = FolderKey(folder);
  held.holds = 1;
  counted_ = true;
}

HeldWorkFolder::~HeldWorkFolder() {
  Held& held = TheHeld();
  const std::lock_guard lock(held.mutex);
  if (!counted_ || --held.holds > 0) return;
  held.folder.Reset();
  held.key.clear();
}

void HeldWorkFolder::CheckStillThere(const std::string& path) const {
  Held& held = TheHeld();
  const std::lock_guard lock(held.mutex);
  if (held.holds == 0) return;
  struct stat status {};
  // A removed folder has no link left.
  if (fstat(held.folder.get(), &status) != 0 || status.st_nlink == 0)
    throw Failure::AboutPicture(messages::CannotOpenFile(path), path);
}

FileLocation Locate(const std::string& path) {
  Held& held = TheHeld();
  const std::lock_guard lock(held.mutex);
  const std::size_t slash = path.rfind('/');
  if (held.holds > 0 && slash != std::string::npos &&
      FolderKey(path.substr(0, slash)) == held.key) {
    return {held.folder.get(), path.substr(slash + 1), true};
  }
  return {AT_FDCWD, path, false};
}

}  // namespace files
}  // namespace pivex::engine
