#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/files/FileWrite.h"

// Every way the writer can take to save a file, forced whatever the kernel
// and the file system under the tests allow, so that a test of saving runs
// each of them: a suite derives from SavedEachWay and is instantiated with
// PIVEX_INSTANTIATE_SAVE_WAYS.
namespace pivex::testsupport {

struct SaveWay {
  const char* name;
  engine::SaveRefusals refusals;
};

// The file without a name linked by its descriptor; linked through
// /proc/self/fd (kernels before 6.10, for a user without the capability); a
// hidden named file renamed without replacing (file systems without
// O_TMPFILE); the same with the plain rename (file systems without
// RENAME_NOREPLACE either).
inline constexpr SaveWay kSaveWays[] = {
    {"DescriptorLink", {}},
    {"ProcLink", {.descriptorLink = true}},
    {"NamedTemporary", {.unnamedFile = true}},
    {"PlainRename", {.unnamedFile = true, .noReplaceRename = true}},
};

// The way's name in the tests' messages.
inline void PrintTo(const SaveWay& way, std::ostream* out) {
  *out << way.name;
}

class SavedEachWay : public testing::TestWithParam<SaveWay> {
 protected:
  void SetUp() override { before_ = engine::SetSaveRefusals(GetParam().refusals); }
  void TearDown() override { engine::SetSaveRefusals(before_); }

 private:
  engine::SaveRefusals before_;
};

inline std::string SaveWayName(const testing::TestParamInfo<SaveWay>& info) {
  return info.param.name;
}

}  // namespace pivex::testsupport

#define PIVEX_INSTANTIATE_SAVE_WAYS(Suite)                                                       \
  INSTANTIATE_TEST_SUITE_P(EachWay, Suite, ::testing::ValuesIn(::pivex::testsupport::kSaveWays), \
                           ::pivex::testsupport::SaveWayName)
