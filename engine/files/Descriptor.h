#pragma once

namespace pivex::engine {
inline namespace files {

// An open file descriptor, closed when it goes: whatever ends its owner's
// work, a failure thrown half way included, the descriptor does not stay
// open behind it.
class Descriptor {
 public:
  Descriptor() = default;
  // Takes `fd` (-1: none).
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and takes `fd`.
  void Reset(int fd = -1) noexcept;
  // Hands the descriptor over to whatever closes it now; holds none after.
  int Release() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace files
}  // namespace pivex::engine
