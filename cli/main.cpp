// pivex-batch: crops a numbered series of screenshots from a shell, with the
// corner colours given on the command line instead of learned with the
// pointer.

#include <unistd.h>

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

namespace pivex::cli {

namespace {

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
    return std::cout ? ExitStatus::kDone : ExitStatus::kFailed;
  }
  if (options.version) {
    std::cout << "pivex-batch " PIVEX_VERSION "\n" PIVEX_DESCRIPTION "\n" << std::flush;
    return std::cout ? ExitStatus::kDone : ExitStatus::kFailed;
  }
  // The progress line, on a terminal that can take it, unless quiet.
  std::optional<ProgressLine> progress;
  if (!options.quiet && ProgressWanted(STDERR_FILENO, std::getenv("TERM"))) {
    progress.emplace(STDERR_FILENO);
  }
  return RunBatch(options, std::cout, std::cerr, progress ? &*progress : nullptr);
}

}  // namespace

}  // namespace pivex::cli

int main(int argc, char** argv) {
  return static_cast<int>(pivex::cli::Main(std::vector<std::string>(argv + 1, argv + argc)));
}
