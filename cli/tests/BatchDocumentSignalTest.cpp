// pivex-batch stopped by a signal while it writes its picture document.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/MarkedPicture.h"
#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace pivex::cli {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchFolder;

// The size of the new file that the process `pid` holds open in `folder`
// (its name is hidden, or it has none); -1 while it holds none.
long long NewDocumentSize(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (error || !target.starts_with(folder + "/")) continue;
    const std::string name = target.substr(folder.size() + 1);
    if (!name.starts_with("#") && !name.starts_with(".pivex-")) continue;
    struct stat status {};
    if (stat(entry.path().c_str(), &status) == 0) return status.st_size;
  }
  return -1;
}

// SIGTERM that comes while the document is written leaves the old document
// as it was, and no temporary file.
TEST(BatchDocumentSignals, TheOldDocumentSurvivesASignalDuringTheWriting) {
  const ScratchFolder folder;
  const std::string dir = folder.path().string();
  testsupport::WriteBytes(
      folder / "ECRAN01.bmp",
      testsupport::MarkedBmp(40, 30,
                             [](std::int32_t x, std::int32_t y) { return 0x505050u + x + y; },
                             {{2, 2, 0x0000FF}, {37, 27, 0xFF00FF}}));
  // A crop file of 256 MiB, most of it a hole: its document takes twice
  // that in hex digits, long enough to be caught in the middle.
  const std::vector<std::uint8_t> frame = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08,
                                           0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22,
                                           0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
  testsupport::WriteBytes(folder / "RgECRAN02.jpg", frame);
  fs::resize_file(folder / "RgECRAN02.jpg", std::uintmax_t{256} << 20);
  const std::string oldDocument = "{\\rtf1 le document d'avant}";
  testsupport::WriteText(folder / "Pivex.rtf", oldDocument);

  const std::vector<std::string> argv = {
      PIVEX_BATCH, "-q",          "--rtf-embedded", "--hg-colour",
      "255",       "--bd-colour", "16711935",       folder / "ECRAN01.bmp"};
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The signal goes once the new document holds bytes, while the old one is
  // still in place.
  bool sent = false;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    // Past a MiB, the file is the document, not a crop file of the run.
    if (!sent && NewDocumentSize(pid, dir) > (1 << 20)) {
      EXPECT_EQ(ReadText(folder / "Pivex.rtf"), oldDocument);
      sent = kill(pid, SIGTERM) == 0;
    }
    sched_yield();
  }
  ASSERT_TRUE(sent) << "pivex-batch ended before its document was seen: " << status;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(ReadText(folder / "err"), "Pivex.rtf : Interrompu par SIGTERM.\n");
  EXPECT_EQ(ReadText(folder / "Pivex.rtf"), oldDocument);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"ECRAN01.bmp", "RgECRAN01.bmp", "RgECRAN01.jpg",
                                                   "RgECRAN02.jpg", "Pivex.rtf", "err"}));
}

}  // namespace
}  // namespace pivex::cli
