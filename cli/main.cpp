// pivex-batch: crops a numbered series of screenshots from a shell, with the
// corner colours given on the command line instead of learned with the
// pointer.

#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/BatchRun.h"
#include "cli/Signals.h"
#include "engine/Failure.h"
#include "engine/Interruption.h"
#include "engine/Messages.h"

namespace pivex::cli {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Main(const std::vector<std::string>& args) {
  const ParsedOptions parsed = ParseOptions(args);
  if (parsed.usageError) {
    std::cerr << "pivex-batch : " << *parsed.usageError << '\n'
              << messages::kBatchSynopsis << messages::kBatchMoreHelp;
    return kUsage;
  }
  const BatchOptions& options = parsed.options;
  if (options.help) {
    std::cout << messages::kBatchSynopsis << '\n' << messages::kBatchHelp << std::flush;
    return std::cout ? kSuccess : kFailed;
  }
  if (options.version) {
    std::cout << "pivex-batch " PIVEX_VERSION "\n" PIVEX_DESCRIPTION "\n" << std::flush;
    return std::cout ? kSuccess : kFailed;
  }
  // Failures end the run here, as the failure box ends a command: the
  // message, with the box's full stop, and the files written so far kept.
  try {
    const bool progressBar = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    RunBatch(options, std::cout, std::cerr, progressBar);
    return kSuccess;
  } catch (const engine::Failure& failure) {
    std::cout.flush();
    std::cerr << engine::WithFullStop(failure.what()) << '\n';
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << engine::WithFullStop(messages::kSystemResources) << '\n';
  }
  return kFailed;
}

}  // namespace

}  // namespace pivex::cli

int main(int argc, char** argv) {
  pivex::cli::InstallSignalHandlers();
  const int status = pivex::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
  // Stopped by a signal: its message was printed as a failure's, unless it
  // came after the work's last safe point; the program then ends by it.
  if (const int signal = pivex::engine::InterruptionSignal(); signal != 0) {
    if (status == 0) {
      std::cerr << pivex::engine::WithFullStop(pivex::engine::Interrupted(signal).what()) << '\n';
    }
    pivex::cli::EndBySignal(signal);
  }
  return status;
}
