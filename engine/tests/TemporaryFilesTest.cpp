#include "engine/files/TemporaryFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

namespace fs = std::filesystem;
using testsupport::ScratchFolder;
using testsupport::WriteText;

// A child process that has ended: its id is free, until the kernel reuses it.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST(TemporaryFiles, NameTellsTheWriterAndWhenItStarted) {
  const std::string name = TemporaryName();
  const std::optional<TemporaryWriter> writer = WriterOf(name);
  ASSERT_TRUE(writer) << name;
  EXPECT_EQ(writer->pid, getpid());
  EXPECT_TRUE(name.starts_with(".pivex-" + std::to_string(getpid()) + "-")) << name;
  // The start time is the kernel's, field 22 of /proc/PID/stat, read here
  // by splitting the line after the command's name.
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  EXPECT_EQ(std::to_string(writer->start), field);
  EXPECT_NE(TemporaryName(), name);
}

TEST(TemporaryFiles, OnlyTheWritersNamesAreRead) {
  for (const char* name :
       {".pivex-abcdef", ".pivex-12-34-abcde", ".pivex-12-34-abcdefg", ".pivex--34-abcdef",
        ".pivex-12--abcdef", ".pivex-x2-34-abcdef", "pivex-12-34-abcdef", ".pivex-0-34-abcdef"}) {
    EXPECT_FALSE(WriterOf(name)) << name;
  }
  const std::optional<TemporaryWriter> writer = WriterOf(".pivex-4321-987654-aB3xY9");
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->pid, 4321);
  EXPECT_EQ(writer->start, 987654u);
}

// The files of writers that have gone are removed; those of a running
// process, other names and anything but a file stay.
TEST(TemporaryFiles, AbandonedFilesAreRemovedAndOthersStay) {
  ScratchFolder folder;
  const std::optional<unsigned long long> ownStart = ProcessStart(getpid());
  ASSERT_TRUE(ownStart);
  const std::string self = std::to_string(getpid());
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = ".pivex-" + self + "-" + std::to_string(*ownStart) + "-Abc123";
  const std::string reused = ".pivex-" + self + "-" + std::to_string(*ownStart + 1) + "-Abc123";
  const std::string gone = ".pivex-" + ended + "-" + std::to_string(*ownStart) + "-Abc123";
  const std::string other = ".pivex-Abc123";
  const std::string folderNamed = ".pivex-" + ended + "-1-folder";
  for (const std::string& name : {running, reused, gone, other}) WriteText(folder / name, "x");
  fs::create_directory(folder / folderNamed);

  RemoveAbandonedTemporaries(folder.path().string());
  EXPECT_EQ(folder.Names(), (std::set<std::string>{running, other, folderNamed}));
}

}  // namespace
}  // namespace pivex::engine
