#pragma once

#include <cstdint>

// Which vector instructions the corner search uses. SSE2, which every x86-64
// processor has, is chosen when building; AVX2 at run time, where the
// processor has it, and it can be switched off so that tests run every path
// both ways. Building with PIVEX_SEARCH_SCALAR leaves both out, to measure
// what they bring.
#if defined(__SSE2__) && !defined(PIVEX_SEARCH_SCALAR)
#define PIVEX_SEARCH_SSE2 1
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(PIVEX_SEARCH_SCALAR)
#define PIVEX_SEARCH_AVX2 1
#include <immintrin.h>
#endif

namespace pivex::engine {

// Whether the search takes its AVX2 paths: where the processor has them,
// unless they are switched off.
bool SearchUsesAvx2();

// Switches the AVX2 paths on (where the processor has them) or off, for the
// searches that start afterwards; returns the setting before. For tests and
// measurements.
bool SetSearchAvx2(bool on);

#if defined(PIVEX_SEARCH_AVX2)
__attribute__((target("avx2"))) inline __m256i Load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
#endif

}  // namespace pivex::engine
