/*
 * Keeps one process-wide flag, set from the processor on first use; relaxed order is enough
 * because the flag publishes no other data.
 */
#include "engine/SearchVectors.h"

#include <atomic>

namespace pivex::engine {

namespace {

bool ProcessorHasAvx2() {
#if defined(PIVEX_SEARCH_AVX2)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<bool>& Avx2Setting() {
  static std::atomic<bool> on{ProcessorHasAvx2()};
  return on;
}

}  // namespace

bool SearchUsesAvx2() {
  return Avx2Setting().load(std::memory_order_relaxed);
}

bool SetSearchAvx2(bool on) {
  return Avx2Setting().exchange(on && ProcessorHasAvx2(), std::memory_order_relaxed);
}

}  // namespace pivex::engine
