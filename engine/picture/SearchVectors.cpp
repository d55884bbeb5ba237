/*
 * Holds one process-wide vector level, starting at the highest the build and processor allow;
 * being atomic, it may be read and changed from several threads.
 */
#include "engine/picture/SearchVectors.h"

#include <algorithm>
#include <atomic>

namespace pivex::engine {
inline namespace picture {

namespace {

Vectors ProcessorVectors() {
#if !defined(PIVEX_SEARCH_SCALAR)
  // SSE2 is part of x86-64.
  return __builtin_cpu_supports("avx2") ? Vectors::Avx2 : Vectors::Sse2;
#else
  return Vectors::Scalar;
#endif
}

std::atomic<Vectors>& Setting() {
  static std::atomic<Vectors> level{ProcessorVectors()};
  return level;
}

}  // namespace

Vectors AvailableVectors() {
  static const Vectors available = ProcessorVectors();
  return available;
}

Vectors SearchVectors() {
  return Setting().load(std::memory_order_relaxed);
}

Vectors SetSearchVectors(Vectors level) {
  // The clamp relies on the enumerators' rising order: asking for Avx2 where only Sse2 is
  // available stores Sse2. A caller can restore the level returned.
  return Setting().exchange(std::min(level, AvailableVectors()), std::memory_order_relaxed);
}

const char* VectorsName(Vectors level) {
  switch (level) {
    case Vectors::Sse2:
      return "sse2";
    case Vectors::Avx2:
      return "avx2";
    case Vectors::Scalar:
      break;
  }
  return "scalar";
}

}  // namespace picture
}  // namespace pivex::engine
