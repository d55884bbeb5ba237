#pragma once

#include <cstddef>
#include <streambuf>

#include "engine/files/Descriptor.h"

namespace pivex::cli {

// The stream buffer of pivex-batch's standard output and error, whose
// writes never wait past a stop request (a signal, InstallSignalHandlers):
// a reader of a full pipe that stays and does not read holds the program
// only until then. A pipe or a terminal is written through an open file
// description of its own, non-blocking (the standard descriptors share
// theirs with the shell and the other programs of a pipeline, which
// O_NONBLOCK would change too), a socket with sends that do not wait; the
// program waits for room in poll, which a stop request ends. Once one came,
// only what has room at once is written and the rest is dropped, which is
// no failure. A write that fails (a reader gone, a full disk) fails the
// stream.
class OutputBuffer final : public std::streambuf {
 public:
  explicit OutputBuffer(int fd);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool Drain();
  bool WriteOut(const char* bytes, std::size_t size);

  int fd_;                  // the descriptor written to
  engine::Descriptor own_;  // the pipe's or terminal's own description, if any
  bool socket_ = false;
  char buffer_[4096];
};

}  // namespace pivex::cli
