#pragma once

#include <cstdint>

#include <immintrin.h>

// Which vector instructions (x86-64) the corner search and the row reader use,
// chosen in one place: each search and each row reader takes the setting once,
// when it starts, and runs the code of that level throughout. Every vector
// path has a scalar twin, so that tests and measurements run every level on
// the same machine. Building with PIVEX_SEARCH_SCALAR keeps every run at the
// scalar level.

namespace pivex::engine {
inline namespace picture {

// The levels, each adding to the one before.
enum class Vectors : std::uint8_t {
  Scalar,  // plain loops
  Sse2,    // 16 bytes at a time (and SSSE3's byte shuffle, where the processor has it)
  Avx2,    // and 32 bytes at a time, where the processor has it
};

// The highest level the build and the processor allow.
Vectors AvailableVectors();

// The level in use: the highest available unless lowered.
Vectors SearchVectors();

// Sets the level for the searches and row readers that start afterwards,
// lowered to the available one; returns the setting before. For tests and
// measurements.
Vectors SetSearchVectors(Vectors level);

// "scalar", "sse2", "avx2".
const char* VectorsName(Vectors level);

__attribute__((target("avx2"))) inline __m256i Load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace picture
}  // namespace pivex::engine
