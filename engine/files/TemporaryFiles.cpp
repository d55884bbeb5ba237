#include "engine/files/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>
#include <vector>

#include "engine/files/Descriptor.h"
#include "engine/files/WorkFolder.h"

namespace pivex::engine {
inline namespace files {

namespace {

constexpr std::string_view kPrefix = ".pivex-";
constexpr std::size_t kRandomLetters = 12;
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A lock of `type` on the whole of the open file `fd`, for its open file
// description: taken at once or not at all.
int LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  lock.l_pid = 0;  // as open file description locks require
  int locked = 0;
  do {
    locked = fcntl(fd, F_OFD_SETLK, &lock);
  } while (locked != 0 && errno == EINTR);
  return locked;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary file `name` of the open folder `folder` when its
// writer's lock can be taken.
void RemoveWhenAbandoned(int folder, const std::string& name) {
  struct stat named {};
  if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
    return;
  // Opened without following a link put there meanwhile, nor waiting on
  // anything but a regular file; for reading, else (a file of mode 0200)
  // for writing, the lock's type following.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  short type = F_RDLCK;
  Descriptor file(openat(folder, name.c_str(), O_RDONLY | kFlags));
  if (!file.open() && errno == EACCES) {
    type = F_WRLCK;
    file.Reset(openat(folder, name.c_str(), O_WRONLY | kFlags));
  }
  struct stat opened {};
  if (!file.open() || fstat(file.get(), &opened) != 0 || !SameFile(opened, named)) return;
  // Held by a writer that works still; or no locks at all here.
  if (LockWhole(file.get(), type) != 0) return;
  // Once locked, no writer can take it: the name, still this file's, goes.
  struct stat now {};
  if (fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened))
    (void)unlinkat(folder, name.c_str(), 0);
}

}  // namespace

std::string TemporaryName() {
  unsigned char random[kRandomLetters] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(now.tv_sec) << 30) ^
                              (static_cast<unsigned long long>(getpid()) << 20);
    for (unsigned char& r : random) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      r = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string name(kPrefix);
  for (const unsigned char r : random) name += kLetters[r % kLetters.size()];
  return name;
}

bool IsTemporaryName(const std::string& name) {
  const std::string_view view(name);
  if (!view.starts_with(kPrefix) || view.size() != kPrefix.size() + kRandomLetters) return false;
  return std::all_of(view.begin() + static_cast<std::ptrdiff_t>(kPrefix.size()), view.end(),
                     [](char c) { return kLetters.find(c) != std::string_view::npos; });
}

WriterLock LockAsWriter(int fd) {
  if (LockWhole(fd, F_WRLCK) == 0) return WriterLock::kTaken;
  return errno == EAGAIN || errno == EACCES ? WriterLock::kHeldByAnother : WriterLock::kUnsupported;
}

void RemoveAbandonedTemporaries(int folder) {
  // The folder is listed through a descriptor of its own, so that `folder`
  // keeps its reading position and stays open.
  Descriptor listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.open()) return;
  DIR* dir = fdopendir(listed.get());
  if (dir == nullptr) return;
  (void)listed.Release();
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (IsTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) RemoveWhenAbandoned(folder, name);
}

void RemoveAbandonedTemporaries(const std::string& folderPath) {
  // Through the held work folder when it is that one.
  const FileLocation location = Locate(folderPath + "/.");
  const Descriptor folder(openat(location.folder, location.held ? "." : location.name.c_str(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.open()) RemoveAbandonedTemporaries(folder.get());
}

}  // namespace files
}  // namespace pivex::engine
