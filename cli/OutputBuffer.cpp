#include "cli/OutputBuffer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cli/Signals.h"
#include "engine/base/Interruption.h"

namespace pivex::cli {

OutputBuffer::OutputBuffer(int fd) : fd_(fd) {
  setp(buffer_, buffer_ + sizeof buffer_);
  struct stat status {};
  if (fstat(fd, &status) != 0) return;
  socket_ = S_ISSOCK(status.st_mode);
  // A file or a device that never waits is written as it is; so is a pipe
  // or terminal that cannot be opened again (a pipe without a reader, whose
  // writes fail at once).
  if (!S_ISFIFO(status.st_mode) && !isatty(fd)) return;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  own_.Reset(open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (own_.open()) fd_ = own_.get();
}

OutputBuffer::~OutputBuffer() {
  (void)Drain();
}

bool OutputBuffer::WriteOut(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written =
        socket_ ? send(fd_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd_, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // No room. After a stop request, the rest is dropped; until one, the
    // wait for room ends with one too (the signal writes to the notice
    // pipe, whichever thread takes it, at any instant before or during the
    // wait).
    if (engine::InterruptionSignal() != 0) return true;
    const int notice = StopNoticeDescriptor();
    pollfd watched[2] = {{fd_, POLLOUT, 0}, {notice, POLLIN, 0}};
    if (poll(watched, notice < 0 ? 1 : 2, -1) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool OutputBuffer::Drain() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_, buffer_ + sizeof buffer_);
  return size == 0 || WriteOut(buffer_, size);
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int OutputBuffer::sync() {
  return Drain() ? 0 : -1;
}

}  // namespace pivex::cli
