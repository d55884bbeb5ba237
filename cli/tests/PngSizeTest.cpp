// The size of PNG crop files against what Pillow's default save makes of the
// same pixels, for screenshot-like pictures of several colour types.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/ScratchFolder.h"
#include "tests/support/Spawn.h"

namespace pivex::cli {
namespace {

TEST(PngSize, CropFilesStayWithinFivePercentOfPillowsDefaultSave) {
  const testsupport::ScratchFolder folder;
  const testsupport::ProgramRun run = testsupport::RunProgram(
      "/usr/bin/python3", {PIVEX_PILLOW_SIZES, PIVEX_BATCH, folder.path().string()});
  if (run.exitCode == 77) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::string name;
  long ours = 0, pillows = 0;
  int count = 0;
  while (lines >> name >> ours >> pillows) {
    ++count;
    EXPECT_GT(ours, 0) << name;
    EXPECT_LE(ours * 100, pillows * 105) << name << ": " << ours << " bytes, Pillow " << pillows;
  }
  EXPECT_EQ(count, 5) << run.out;
}

}  // namespace
}  // namespace pivex::cli
