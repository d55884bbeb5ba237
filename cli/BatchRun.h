#pragma once

#include <ostream>

#include "cli/BatchOptions.h"

namespace pivex::cli {

// pivex-batch's work once its options are read: loads the sample as the
// window's "Nom du Fichier" does, learns the corners given, runs the series,
// then writes the picture document when asked. Failures pass to the caller as
// engine::Failure, the files written before them kept. Returns the number of
// pictures processed.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool progressBar);

}  // namespace pivex::cli
