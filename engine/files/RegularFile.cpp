#include "engine/files/RegularFile.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/files/WorkFolder.h"

namespace pivex::engine {
inline namespace files {

namespace {

// The folder part of `path` ("." for a bare name, "/" for a name in the root).
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whether links in the folder of `path` are followed whoever made them: the
// effective user's own folder, in which no one else may write (no group or
// other write bit; an access list that lets others write shows in the group
// bits, its mask). A folder open to others, sticky or not, holds what they
// planted.
bool TrustedFolder(const std::string& path, int at) {
  struct stat folder {};
  if (fstatat(at, FolderPart(path).c_str(), &folder, 0) != 0) return false;
  return folder.st_uid == geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether the link at `path` (known to be one) may be followed.
bool LinkTrusted(const std::string& path, int at, const struct stat& link) {
  return link.st_uid == geteuid() || TrustedFolder(path, at);
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Failures name the file as it was given, not as it is reached.
[[noreturn]] void CannotOpen(const std::string& path) {
  throw Failure(messages::CannotOpenFile(path));
}

// Opens the target of the link at `path`, which the effective user owns, as
// the link names it: from the link's folder for a relative target. The link
// itself is held while its target is read, so that another link put in its
// place meanwhile is never followed. Another's link fails with ELOOP, as a
// link that may not be followed does.
Descriptor OpenThroughOwnLink(const std::string& path, int at) {
  const auto refused = [] {
    errno = ELOOP;
    return Descriptor();
  };
  // O_PATH opens the link itself, whoever owns it.
  Descriptor link(openat(at, path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link.open()) return Descriptor();
  struct stat status {};
  if (fstatat(link.get(), "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(status.st_mode) || status.st_uid != geteuid())
    return refused();
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlinkat(link.get(), "", target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return refused();
  target.resize(static_cast<std::size_t>(length));
  if (target.starts_with('/')) return Descriptor(open(target.c_str(), kReadFlags));
  Descriptor folder(openat(at, FolderPart(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.open()) return Descriptor();
  return Descriptor(openat(folder.get(), target.c_str(), kReadFlags));
}

}  // namespace

std::optional<struct stat> RegularFileStatus(const std::string& given, int givenAt) {
  const FileLocation location =
      givenAt == AT_FDCWD ? Locate(given) : FileLocation{givenAt, given, false};
  const std::string& path = location.name;
  const int at = location.folder;
  struct stat status {};
  if (fstatat(at, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISLNK(status.st_mode)) {
    if (!LinkTrusted(path, at, status) || fstatat(at, path.c_str(), &status, 0) != 0)
      return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return status;
}

bool IsRegularFile(const std::string& path, int at) {
  return RegularFileStatus(path, at).has_value();
}

std::optional<RegularFile> OpenRegularFile(const std::string& given, int givenAt) {
  const FileLocation location =
      givenAt == AT_FDCWD ? Locate(given) : FileLocation{givenAt, given, false};
  const std::string& path = location.name;
  const int at = location.folder;
  RegularFile file;
  file.descriptor.Reset(openat(at, path.c_str(), kReadFlags | O_NOFOLLOW));
  if (!file.descriptor.open()) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    // O_NOFOLLOW meeting a link: ELOOP.
    if (errno != ELOOP) CannotOpen(given);
    file.descriptor = TrustedFolder(path, at) ? Descriptor(openat(at, path.c_str(), kReadFlags))
                                              : OpenThroughOwnLink(path, at);
    if (!file.descriptor.open()) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::nullopt;
      CannotOpen(given);
    }
  }
  if (fstat(file.descriptor.get(), &file.status) != 0 || !S_ISREG(file.status.st_mode))
    return std::nullopt;
  // A regular file: its reads may wait for the disk as they should.
  const int flags = fcntl(file.descriptor.get(), F_GETFL);
  if (flags < 0 || fcntl(file.descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    CannotOpen(given);
  return file;
}

std::size_t ReadAt(int fd, std::uint8_t* to, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, to + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(messages::kStreamReadError);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t ReadAt(int fd, std::span<iovec> places, std::uint64_t offset) {
  std::size_t done = 0;
  while (!places.empty()) {
    const int count = static_cast<int>(std::min<std::size_t>(places.size(), IOV_MAX));
    const ssize_t n = preadv(fd, places.data(), count, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(messages::kStreamReadError);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    // What was filled is dropped; a place filled in part keeps its rest.
    for (auto left = static_cast<std::size_t>(n); left > 0 && !places.empty();) {
      iovec& place = places.front();
      const std::size_t taken = std::min(left, place.iov_len);
      place.iov_base = static_cast<std::uint8_t*>(place.iov_base) + taken;
      place.iov_len -= taken;
      left -= taken;
      if (place.iov_len == 0) places = places.subspan(1);
    }
    while (!places.empty() && places.front().iov_len == 0) places = places.subspan(1);
  }
  return done;
}

}  // namespace files
}  // namespace pivex::engine
