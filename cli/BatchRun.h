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

}  // namespace pivex::cli
