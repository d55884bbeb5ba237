#pragma once

#include <string>
#include <vector>

namespace pivex::cli::test {

// What a program run left: its exit code (-1 when a signal ended it) and its
// standard output and error.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` (no shell), standard input from /dev/null, in
// `folder` when one is given, with the current environment less the variables
// named in `unset`.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder = {}, const std::vector<std::string>& unset = {});

}  // namespace pivex::cli::test
