#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/picture/SearchVectors.h"

// Tests run at each level of vector code the processor has (scalar, SSE2,
// AVX2), the level set back as it was afterwards.
namespace pivex::engine::testing {

class AtEachVectorLevel : public ::testing::TestWithParam<Vectors> {
 protected:
  void SetUp() override {
    before_ = SetSearchVectors(GetParam());
    if (SearchVectors() != GetParam())
      GTEST_SKIP() << "the processor has no " << VectorsName(GetParam());
  }
  void TearDown() override { SetSearchVectors(before_); }

 private:
  Vectors before_ = Vectors::Scalar;
};

inline std::string LevelName(const ::testing::TestParamInfo<Vectors>& level) {
  return VectorsName(level.param);
}

inline auto EveryVectorLevel() {
  return ::testing::Values(Vectors::Scalar, Vectors::Sse2, Vectors::Avx2);
}

}  // namespace pivex::engine::testing
