#pragma once

#include <ostream>

#include "cli/BatchOptions.h"
#include "cli/ExitStatus.h"
#include "cli/ProgressLine.h"

namespace pivex::cli {

// pivex-batch's work once its options are read: loads the sample as the
// window's "Nom du Fichier" does, learns the corners given (a position
// outside the sample is a usage error), runs the series (or its dry run),
// then writes the picture document when asked. A failure ends the run with
// its message on `err`, after the name of the file it concerns; the files
// written before it stay. progress: the terminal's progress line, or null.
ExitStatus RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err,
                    ProgressLine* progress);

// Flushes `out`, pivex-batch's standard output (whose descriptor is
// `outFd`), and says on `err` when a write to it failed, as a failure of
// "sortie standard": kFailed then, kDone otherwise. A reader that went away
// (pivex-batch … | head -1) ended the printing only, which is no failure.
ExitStatus CheckStandardOutput(std::ostream& out, int outFd, std::ostream& err);

}  // namespace pivex::cli
