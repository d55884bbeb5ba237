// pivex-batch: crops a numbered series of screenshots from a shell, with the
// corner colours given on the command line instead of learned with the
// pointer.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/BatchRun.h"
#include "cli/Escaping.h"
#include "cli/ExitStatus.h"
#include "cli/Messages.h"
#include "cli/ProgressLine.h"
#include "cli/Signals.h"
#include "engine/base/Failure.h"
#include "engine/base/Interruption.h"

namespace pivex::cli {

namespace {

// A standard descriptor that the program was started without is opened on
// /dev/null for reading only: no file the run opens takes its number, and
// every write to it fails, as a write error.
void KeepStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

ExitStatus Main(const std::vector<std::string>& args) {
  const ParsedOptions parsed = ParseOptions(args);
  if (parsed.usageError) {
    // The error may quote an argument: escaped, it stays on its line.
    std::cerr << messages::UsageErrorText(Escaped(*parsed.usageError));
    return ExitStatus::kUsage;
  }
  const BatchOptions& options = parsed.options;
  if (options.help) {
    std::cout << messages::kSynopsis << '\n' << messages::kHelp << std::flush;
    return CheckStandardOutput(std::cout, STDOUT_FILENO, std::cerr);
  }
  if (options.version) {
    std::cout << "pivex-batch " PIVEX_VERSION "\n" PIVEX_DESCRIPTION "\n" << std::flush;
    return CheckStandardOutput(std::cout, STDOUT_FILENO, std::cerr);
  }
  // The progress line, on a terminal that can take it, unless quiet.
  std::optional<ProgressLine> progress;
  if (!options.quiet && ProgressWanted(STDERR_FILENO, std::getenv("TERM"))) {
    progress.emplace(STDERR_FILENO, std::getenv("COLUMNS"));
  }
  return RunBatch(options, std::cout, std::cerr, progress ? &*progress : nullptr);
}

}  // namespace

}  // namespace pivex::cli

int main(int argc, char** argv) {
  pivex::cli::KeepStandardDescriptors();
  pivex::cli::InstallSignalHandlers();
  const auto status = pivex::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
  // Stopped by a signal: its message was printed as a failure's, unless it
  // came after the work's last safe point; the program then ends by it.
  if (const int signal = pivex::engine::InterruptionSignal(); signal != 0) {
    if (status == pivex::cli::ExitStatus::kDone) {
      std::cerr << pivex::engine::WithFullStop(pivex::engine::Interrupted(signal).what()) << '\n';
    }
    pivex::cli::EndBySignal(signal);
  }
  return static_cast<int>(status);
}
