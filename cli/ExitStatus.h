#pragma once

namespace pivex::cli {

// pivex-batch's exit statuses; a signal that ends the run gives 128 + its
// number.
enum class ExitStatus : int {
  kDone = 0,
  kFailed = 1,  // a failure, named on standard error; the files written before it stay
  kUsage = 2,   // the command line, or a corner position outside the sample
  kNoPicture = 3,
};

}  // namespace pivex::cli
