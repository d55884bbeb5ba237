#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pivex::testsupport {

// What a program run left: its exit code (-1 when a signal ended it), the
// signal that ended it (0 when it exited) and its standard output and error.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  int signal = 0;
};

// How a program is run beside its arguments.
struct SpawnOptions {
  std::string folder;              // the current folder; empty: this one
  std::vector<std::string> unset;  // variables taken out of the environment
  std::vector<std::string> set;    // "NAME=value", added or replacing
  // Standard error on a pseudo-terminal (raw: bytes pass unchanged) of that
  // many columns, 0 when its size is unknown; -1: on a file.
  int terminalColumns = -1;
  // Standard output opened on that file (such as /dev/full) instead of the
  // one captured, or closed when empty; unset: captured.
  std::optional<std::string> output = std::nullopt;
  // The current folder as an open folder, for one too deep to be named; -1:
  // `folder`.
  int folderDescriptor = -1;
};

// Runs `program` with `args` (no shell), standard input from /dev/null and
// standard output to a file, with the current environment changed as asked.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const SpawnOptions& options);
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder = {}, const std::vector<std::string>& unset = {});

// The path of a program of that name in PATH, or nothing.
std::optional<std::string> FindProgram(const std::string& name);

}  // namespace pivex::testsupport
