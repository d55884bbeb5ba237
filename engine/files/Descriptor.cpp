#include "engine/files/Descriptor.h"

#include <unistd.h>

#include <utility>

namespace pivex::engine {
inline namespace files {

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) Reset(std::exchange(other.fd_, -1));
  return *this;
}

Descriptor::~Descriptor() {
  Reset();
}

void Descriptor::Reset(int fd) noexcept {
  // Linux frees the descriptor even when close reports a failure: it is
  // never closed twice.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Descriptor::Release() noexcept {
  return std::exchange(fd_, -1);
}

}  // namespace files
}  // namespace pivex::engine
