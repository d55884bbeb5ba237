#include "engine/files/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Interruption.h"
#include "engine/base/Messages.h"
#include "engine/files/TemporaryFiles.h"
#include "engine/files/WorkFolder.h"

// The new file is made with O_TMPFILE in the target's folder: until it is
// linked it has no name, and the kernel frees it with its last descriptor,
// whatever ends the process. It is linked straight to the target's name when
// none exists, else under a hidden temporary name that is renamed over the
// target at once. Everything is done through a descriptor of the folder, so
// that what is named and removed is always in the folder the file was
// written in.

namespace pivex::engine {
inline namespace files {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{4} << 20;  // the most one write call takes
constexpr int kNameTries = 100;
constexpr std::size_t kBufferSize = 64 * 1024;  // what StreamFileReplacing gathers before writing
constexpr const char* kAccessList = "system.posix_acl_access";

std::atomic<bool> descriptorLinkRefused{false};
std::atomic<bool> unnamedFileRefused{false};
std::atomic<bool> noReplaceRenameRefused{false};

SaveRefusals CurrentRefusals() {
  return {descriptorLinkRefused.load(), unnamedFileRefused.load(), noReplaceRenameRefused.load()};
}

// True when the file system refuses O_TMPFILE (as opposed to refusing to
// create a file at all).
bool UnnamedRefused(int error) {
  // EISDIR: a kernel that does not know O_TMPFILE takes it for O_DIRECTORY.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The access list of the file `name` in the open folder `folder`, as its
// extended attribute holds it; empty when it has none beside its mode bits,
// or the file system keeps none. The file is reached through the folder's
// name under /proc/self/fd: the attribute cannot be read through a
// descriptor of the file without opening the file itself, which its
// permissions may not allow.
std::vector<char> AccessListOf(int folder, const std::string& name) {
  const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  for (int i = 0; i < kNameTries; ++i) {
    const ssize_t size = lgetxattr(path.c_str(), kAccessList, nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> list(static_cast<std::size_t>(size));
    const ssize_t got = lgetxattr(path.c_str(), kAccessList, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      return list;
    }
    if (errno != ERANGE) return {};  // else it grew meanwhile
  }
  return {};
}

}  // namespace

SaveRefusals SetSaveRefusals(const SaveRefusals& refusals) {
  const SaveRefusals before = CurrentRefusals();
  descriptorLinkRefused = refusals.descriptorLink;
  unnamedFileRefused = refusals.unnamedFile;
  noReplaceRenameRefused = refusals.noReplaceRename;
  return before;
}

// What the folder holds at the target's name.
struct FileReplacement::Target {
  bool exists = false;
  bool link = false;
  struct stat status {};
};

FileReplacement::FileReplacement(const std::string& path)
    : path_(path), refusals_(CurrentRefusals()) {
  const std::size_t slash = path.rfind('/');
  folderPath_ = slash == std::string::npos ? std::string(".")
                : slash == 0               ? std::string("/")
                                           : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") CannotCreate();
  // Held by descriptors: a refusal thrown from here on closes them. In the
  // run's held work folder, the folder is that one, wherever it is now.
  const FileLocation location = Locate(path);
  inHeldFolder_ = location.held;
  folder_.Reset(inHeldFolder_ ? openat(location.folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                              : open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder_.open()) CannotCreate();
  // A file that will be refused is refused before it is written.
  (void)Inspect();

  if (!refusals_.unnamedFile) {
    file_.Reset(openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file_.open()) {
      // Locked before it may take a temporary name: no remover can find it
      // unlocked. A file no one else sees cannot be locked by another.
      (void)LockAsWriter(file_.get());
      unnamed_ = true;
      return;
    }
    if (!UnnamedRefused(errno)) CannotCreate();
  }
  for (int i = 0; i < kNameTries && !file_.open(); ++i) {
    std::string name = TemporaryName();
    file_.Reset(openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file_.open()) {
      if (errno != EEXIST) CannotCreate();
    } else if (LockNamed(name)) {
      temporaryName_ = std::move(name);
    } else {
      file_.Reset();
    }
  }
  if (!file_.open()) CannotCreate();
}

// Takes the writer's lock on the new file just created as `name`. In the
// instant between the two, a remover may have taken the file for an
// abandoned one: it then holds the lock, or has already removed the name,
// and the writer takes another name.
bool FileReplacement::LockNamed(const std::string& name) {
  switch (LockAsWriter(file_.get())) {
    case WriterLock::kHeldByAnother:
      return false;
    case WriterLock::kUnsupported:
      return true;  // no remover can take it either
    case WriterLock::kTaken:
      break;
  }
  struct stat mine {
  }, named{};
  return fstat(file_.get(), &mine) == 0 &&
         fstatat(folder_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

FileReplacement::~FileReplacement() {
  file_.Reset();
  if (!temporaryName_.empty()) unlinkat(folder_.get(), temporaryName_.c_str(), 0);
}

void FileReplacement::Write(std::span<const std::uint8_t> bytes) {
  if (sealed_) throw Failure(messages::kStreamWriteError);
  while (!bytes.empty()) {
    CheckInterruption();
    const std::size_t length = std::min(bytes.size(), kChunkBytes);
    // Past the file-size limit, write fails with EFBIG (SIGXFSZ being
    // ignored by the programs): a write error like a full disk.
    const ssize_t written = write(file_.get(), bytes.data(), length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw Failure(messages::kStreamWriteError);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void FileReplacement::Seal() {
  // A network file system reports a failed write when a descriptor of the
  // file is closed; a copy of the descriptor is closed so that the file
  // itself stays open to be linked.
  const int copy = dup(file_.get());
  if (copy >= 0 && close(copy) != 0) throw Failure(messages::kStreamWriteError);
  sealed_ = true;
}

void FileReplacement::Commit() {
  // An interruption drops the new file, however far it got.
  CheckInterruption();
  if (!sealed_) Seal();

  // The folder must still be the one at its path: a folder moved or removed
  // meanwhile gets no file. The run's held work folder is the run's wherever
  // it went; removed, it takes no name.
  struct stat held {
  }, atPath{};
  if (fstat(folder_.get(), &held) != 0 || held.st_nlink == 0) CannotCreate();
  if (!inHeldFolder_ && (stat(folderPath_.c_str(), &atPath) != 0 || held.st_dev != atPath.st_dev ||
                         held.st_ino != atPath.st_ino))
    CannotCreate();

  // A file can appear at the target's name while the new one is written:
  // it is then checked and replaced like one that was there before.
  for (int i = 0; i < kNameTries; ++i) {
    const Target target = Inspect();
    if (target.exists && !target.link) KeepAttributes(target);
    if (!target.exists) {
      if (PlaceWhereNoneIs()) return;
      continue;
    }
    if (unnamed_) NameTemporary();
    // The file replaced stays until this goes: freeing its blocks is left to
    // whichever thread lets this go, not to the rename.
    replaced_.Reset(openat(folder_.get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (renameat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()) != 0)
      CannotCreate();
    temporaryName_.clear();
    return;
  }
  CannotCreate();
}

FileReplacement::Target FileReplacement::Inspect() const {
  Target target;
  if (fstatat(folder_.get(), name_.c_str(), &target.status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return target;
    CannotCreate();  // a name too long, a folder that cannot be searched
  }
  target.exists = true;
  target.link = S_ISLNK(target.status.st_mode);
  if (target.link) return target;  // the link is replaced, whatever it points to
  if (S_ISDIR(target.status.st_mode)) CannotCreate();
  // Root may write anything: a file that no one may write to is kept for it
  // too. Everyone else is asked about as the kernel would for a write.
  if ((target.status.st_mode & 0222) == 0) CannotCreate();
  if (faccessat(folder_.get(), name_.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
      errno != ENOENT)
    CannotCreate();
  return target;
}

void FileReplacement::KeepAttributes(const Target& target) {
  const struct stat& old = target.status;
  // Another user's file becomes the effective user's, with the mode a new
  // file gets: the other user keeps no hold on what this process writes.
  if (old.st_uid != geteuid()) return;
  // The group where the process may give it (root may, and a member of that
  // group); else the file keeps the process's own. File systems that keep no
  // owners or permissions refuse it, which is no fault.
  const bool groupKept = fchown(file_.get(), static_cast<uid_t>(-1), old.st_gid) == 0;
  mode_t mode = old.st_mode & 07777;
  // As for a file whose group changes, the set-group bit does not pass to
  // a file of another group.
  if (!groupKept) mode &= static_cast<mode_t>(~S_ISGID);
  (void)fchmod(file_.get(), mode);
  // The access list after the mode, which would otherwise set its mask; a
  // file system that keeps none refuses it, which is no fault.
  const std::vector<char> accessList = AccessListOf(folder_.get(), name_);
  if (!accessList.empty())
    (void)fsetxattr(file_.get(), kAccessList, accessList.data(), accessList.size(), 0);
}

// Gives the unnamed file a name in the folder; false when that name exists.
bool FileReplacement::LinkAs(const std::string& name) {
  if (!refusals_.descriptorLink) {
    if (linkat(file_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
  }
  // Linking a descriptor needs a capability that most processes lack on
  // older kernels; its name under /proc does the same for the file's own
  // opener.
  const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
  if (linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno == EEXIST) return false;
  CannotCreate();
}

void FileReplacement::NameTemporary() {
  for (int i = 0; i < kNameTries; ++i) {
    std::string name = TemporaryName();
    if (LinkAs(name)) {
      temporaryName_ = std::move(name);
      unnamed_ = false;
      return;
    }
  }
  CannotCreate();
}

// Gives the new file the target's name while none exists; false when a file
// of that name has appeared.
bool FileReplacement::PlaceWhereNoneIs() {
  if (unnamed_) {
    if (!LinkAs(name_)) return false;
    unnamed_ = false;
    return true;
  }
  const int folder = folder_.get();
  int moved = -1;
  errno = EINVAL;
  if (!refusals_.noReplaceRename)
    moved = renameat2(folder, temporaryName_.c_str(), folder, name_.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno == EEXIST) return false;
  // A file system without that flag: the plain rename.
  if (moved != 0 && errno == EINVAL)
    moved = renameat(folder, temporaryName_.c_str(), folder, name_.c_str());
  if (moved != 0) CannotCreate();
  temporaryName_.clear();
  return true;
}

void FileReplacement::CannotCreate() const {
  throw Failure(messages::CannotCreateFile(path_));
}

void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  FileReplacement file(path);
  file.Write(bytes);
  file.Commit();
}

void StreamInto(FileReplacement& file, const std::function<void(const ByteSink&)>& produce) {
  // Small chunks are gathered so that a document of short lines does not
  // cost a system call a line; a chunk as large as the buffer goes straight
  // to the file.
  std::vector<std::uint8_t> buffer;
  const auto flush = [&] {
    file.Write(buffer);
    buffer.clear();
  };
  const ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
    if (buffer.size() + bytes.size() <= kBufferSize) {
      if (buffer.capacity() < kBufferSize) buffer.reserve(kBufferSize);
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
      return;
    }
    flush();
    if (bytes.size() >= kBufferSize) {
      file.Write(bytes);
    } else {
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    }
  };
  produce(sink);
  flush();
}

void StreamFileReplacing(const std::string& path,
                         const std::function<void(const ByteSink&)>& produce) {
  FileReplacement file(path);
  StreamInto(file, produce);
  file.Commit();
}

}  // namespace files
}  // namespace pivex::engine
