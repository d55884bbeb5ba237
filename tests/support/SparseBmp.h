#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// A large BMP test file that costs no disk: its headers written, its pixels a
// hole in the file (the file system gives zeros, black).
namespace pivex::testsupport {

// The bytes of one row of a picture of `width` pixels of `bitCount` bits.
inline std::uint64_t SparseBmpRow(std::int32_t width, int bitCount) {
  return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
}

// Writes at `path` a black uncompressed bottom-up BMP file of width x height
// pixels of `bitCount` (24 or 32) bits; the descriptor open for writing, or
// -1 when the file cannot be made, is handed back for the caller to write a
// few pixels into and close.
inline int WriteSparseBmp(const std::string& path, std::int32_t width, std::int32_t height,
                          int bitCount) {
  const std::uint64_t row = SparseBmpRow(width, bitCount);
  const std::uint64_t size = 54 + row * static_cast<std::uint64_t>(height);
  std::vector<std::uint8_t> header(54, 0);
  const auto put = [&header](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(width), 4);
  put(22, static_cast<std::uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, static_cast<std::uint64_t>(bitCount), 2);
  put(34, row * static_cast<std::uint64_t>(height), 4);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()) ||
      ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace pivex::testsupport
