#include "engine/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Failure.h"
#include "engine/Messages.h"

namespace pivex::engine {

namespace {

// The process's file creation mask. Linux tells it in /proc without changing
// it; elsewhere it is read by setting and restoring it, which is safe only
// while one thread runs, as during static initialisation.
mode_t ReadUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    bool found = false;
    unsigned long mask = 0;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = std::strtoul(line + 6, nullptr, 8);
        found = true;
      }
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

const mode_t kUmask = ReadUmask();

// What StreamFileReplacing gathers before writing.
constexpr std::size_t kBufferSize = 64 * 1024;

// A temporary file beside the target, removed unless it was renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    // A short name, so that a target name near the longest allowed still
    // leaves room for it.
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string pattern = folder + ".pivex-XXXXXX";
    name_.assign(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    fd_ = mkostemp(name_.data(), O_CLOEXEC);
    exists_ = fd_ >= 0;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (exists_) unlink(name_.data());
  }

  bool created() const { return exists_; }
  int fd() const { return fd_; }

  // Closes the file; false when closing reports an error.
  bool Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0;
  }

  bool RenameTo(const std::string& target) {
    if (rename(name_.data(), target.c_str()) != 0) return false;
    exists_ = false;
    return true;
  }

 private:
  std::vector<char> name_;
  int fd_ = -1;
  bool exists_ = false;
};

// Writes all the bytes, going on after partial writes and interruptions.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// An existing file that no one may write to is not replaced.
bool ReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

}  // namespace

void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  StreamFileReplacing(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

void StreamFileReplacing(const std::string& path,
                         const std::function<void(const ByteSink&)>& produce) {
  if (ReadOnlyFile(path)) throw Failure(messages::CannotCreateFile(path));

  TemporaryFile file(path);
  if (!file.created()) throw Failure(messages::CannotCreateFile(path));
  // Created files get the usual permissions, not the private ones of a
  // temporary file. Some file systems keep no permissions: that is no fault.
  fchmod(file.fd(), 0666 & ~kUmask);

  // Small chunks are gathered so that a document of short lines does not
  // cost a system call a line; a chunk as large as the buffer goes straight
  // to the file.
  std::vector<std::uint8_t> buffer;
  const auto flush = [&] {
    if (!WriteAll(file.fd(), buffer)) throw Failure(messages::kStreamWriteError);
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
      if (!WriteAll(file.fd(), bytes)) throw Failure(messages::kStreamWriteError);
    } else {
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    }
  };
  produce(sink);
  flush();

  if (!file.Close()) throw Failure(messages::kStreamWriteError);
  if (!file.RenameTo(path)) throw Failure(messages::CannotCreateFile(path));
}

}  // namespace pivex::engine
