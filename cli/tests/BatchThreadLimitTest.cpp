// pivex-batch where the system gives no second thread: a process limit for
// an unprivileged user, as a shared machine may set. The run goes on one
// picture at a time, with the same files.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"
#include "tests/support/Spawn.h"

namespace pivex::cli {
namespace {

using testsupport::ProgramRun;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::ScratchFolder;

// A command run as the user nobody, allowed one process of its own.
std::vector<std::string> AsNobodyWithOneProcess(const std::vector<std::string>& command) {
  std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                   "prlimit",       "--nproc=1",     "--"};
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

const std::vector<std::string> kCorners = {"--hg", "150,140", "--hd", "650,142",
                                           "--bg", "153,470", "--bd", "650,470"};

TEST(BatchThreadLimit, NoSecondThreadRunsOnePictureAtATimeWithTheSameFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "running as the user nobody needs root";
  const ProgramRun probe = RunProgram(
      "/usr/bin/setpriv", AsNobodyWithOneProcess({"/bin/sh", "-c", "/bin/true; /bin/true"}));
  if (probe.exitCode == 0) GTEST_SKIP() << "a limit of one process does not stop a second one here";

  const ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  const std::string limited = folder / "limited";
  const std::string free = folder / "free";
  for (const std::string& series : {limited, free}) {
    const ProgramRun made = RunProgram(PIVEX_EXAMPLE_SERIES, {series});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(chmod(series.c_str(), 0777), 0);
  }

  // -j 2 asks for the helper thread whatever the machine's cores. In a
  // sanitizer build the leak checker needs a thread of its own at the end,
  // which the limit refuses too: it is left out of this run.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> command = {
      "/usr/bin/env",
      std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0",
      PIVEX_BATCH, "-j", "2"};
  command.insert(command.end(), kCorners.begin(), kCorners.end());
  command.push_back(limited + "/ECRAN01.bmp");
  const ProgramRun run = RunProgram("/usr/bin/setpriv", AsNobodyWithOneProcess(command));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  std::vector<std::string> reference = kCorners;
  reference.push_back(free + "/ECRAN01.bmp");
  ASSERT_EQ(RunProgram(PIVEX_BATCH, reference).exitCode, 0);
  for (const char* number : {"01", "02", "03", "04", "05"}) {
    for (const char* extension : {".bmp", ".jpg"}) {
      const std::string name = std::string("/RgECRAN") + number + extension;
      const std::vector<std::uint8_t> written = ReadBytes(limited + name);
      EXPECT_FALSE(written.empty()) << name;
      EXPECT_EQ(written, ReadBytes(free + name)) << name;
    }
  }
}

}  // namespace
}  // namespace pivex::cli
