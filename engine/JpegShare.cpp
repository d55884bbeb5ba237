/*
 * Turns the mean times measured on both threads into a share, then spreads that share over
 * successive pictures by running counts.
 */
#include "engine/JpegShare.h"

#include <algorithm>

namespace pivex::engine {

bool JpegShare::NextAhead() {
  // At a share of 0.5 the answers alternate, true first: 0 < 0.5, 1 < 1, 1 < 1.5.
  const bool ahead = static_cast<double>(ahead_) < Share() * static_cast<double>(orders_ + 1);
  ++orders_;
  if (ahead) ++ahead_;
  return ahead;
}

double JpegShare::Share() const {
  if (callerAhead_.count == 0 || callerEncoding_.count == 0 || helperPlain_.count == 0 ||
      helperEncoding_.count == 0)
    return 0.5;
  const double callerEncodes = callerEncoding_.value() - callerAhead_.value();
  const double helperEncodes = helperEncoding_.value() - helperPlain_.value();
  if (callerEncodes + helperEncodes <= 0) return 0.5;
  const double share =
      (callerEncoding_.value() - helperPlain_.value()) / (callerEncodes + helperEncodes);
  // Beyond 0 or 1 no split evens the threads, so one takes every file.
  return std::clamp(share, 0.0, 1.0);
}

}  // namespace pivex::engine
