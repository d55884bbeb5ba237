#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/files/FileWrite.h"
#include "engine/files/TemporaryFiles.h"
#include "engine/tests/FileWriteCases.h"
#include "tests/support/SaveWays.h"
#include "tests/support/ScratchFolder.h"

// Saving as a user without root's rights: root may write anything, so what
// the permission bits allow is asked of the user nobody, in a child process.
namespace pivex::engine {
namespace {

namespace fs = std::filesystem;
using testing::CurrentUmask;
using testing::FailureOf;
using testing::kNew;
using testing::kOld;
using testing::Replace;
using testing::StatusOf;
using testsupport::ReadBytes;
using testsupport::ScratchFolder;
using testsupport::WriteBytes;

// Each way of saving (SaveWays.h).
class SavedFileAsNobody : public testsupport::SavedEachWay {};

// Runs `body` in a child process as the user nobody, without any group but
// nobody's; returns what it returns, or "!" when the child ended otherwise.
std::string AsNobody(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "!pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string result = "!setuid";
    if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
        setresuid(65534, 65534, 65534) == 0)
      result = body();
    (void)!write(pipeEnds[1], result.data(), result.size());
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string result;
  char buffer[512];
  ssize_t n = 0;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? result : "!";
}

// Root may write anything, so whether a file is replaced is asked as the
// user nobody, in a folder where nobody may create files.
TEST_P(SavedFileAsNobody, AFileIsReplacedOnlyWhereTheUserMayWriteIt) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as the user nobody needs root";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool replaced;
    mode_t modeAfter;  // when replaced
  };
  // nobody's umask, as this process gives it.
  const mode_t created = 0666 & ~CurrentUmask();
  const Case cases[] = {
      {"root's file, 0644", 0, 0, 0644, false, 0},
      {"root's file, 0666", 0, 0, 0666, true, created},
      {"root's file, group nogroup 0664", 0, kNogroup, 0664, true, created},
      {"root's file, group nogroup 0644", 0, kNogroup, 0644, false, 0},
      {"nobody's file, 0644", kNobody, kNogroup, 0644, true, 0644},
      {"nobody's file, 0444", kNobody, kNogroup, 0444, false, 0},
      {"nobody's file, 0066", kNobody, 0, 0066, false, 0},
      {"nobody's file, group root 0620", kNobody, 0, 0620, true, 0620},
  };
  ScratchFolder scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name);
    const std::string work = scratch / "work";
    fs::remove_all(work);
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(chmod(work.c_str(), 0777), 0);
    const std::string path = work + "/RgP01.bmp";
    WriteBytes(path, kOld);
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);

    const std::string result = AsNobody([&] { return FailureOf([&] { Replace(path, kNew); }); });
    EXPECT_EQ(result, c.replaced ? "" : "Impossible de créer le fichier " + path);
    EXPECT_EQ(ScratchFolder::Names(work), (std::set<std::string>{"RgP01.bmp"}));
    const struct stat after = StatusOf(path);
    EXPECT_EQ(ReadBytes(path), c.replaced ? kNew : kOld);
    // Replaced, the file is nobody's: a file of root's gives root no hold on
    // it, and nobody's own keeps its mode and, where nobody may not give
    // it, not its group.
    EXPECT_EQ(after.st_uid, c.replaced ? kNobody : c.owner);
    EXPECT_EQ(after.st_gid, c.replaced ? kNogroup : c.group);
    EXPECT_EQ(after.st_mode & 07777, c.replaced ? c.modeAfter : c.mode);
  }
}

TEST_P(SavedFileAsNobody, FoldersAndLinksTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as the user nobody needs root";
  ScratchFolder scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string work = scratch / "work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  const std::string path = work + "/RgP01.jpg";

  // Root's folder that nobody may not write to.
  EXPECT_EQ(AsNobody([&] { return FailureOf([&] { WriteFileReplacing(path, kNew); }); }),
            "Impossible de créer le fichier " + path);
  EXPECT_TRUE(ScratchFolder::Names(work).empty());

  // In a folder open to all, root's link named like a crop file is replaced as
  // a link; root's file it points to is left alone.
  ASSERT_EQ(chmod(work.c_str(), 0777), 0);
  WriteBytes(scratch / "target.jpg", kOld);
  ASSERT_EQ(symlink((scratch / "target.jpg").c_str(), path.c_str()), 0);
  EXPECT_EQ(AsNobody([&] { return FailureOf([&] { WriteFileReplacing(path, kNew); }); }), "");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadBytes(path), kNew);
  EXPECT_EQ(ReadBytes(scratch / "target.jpg"), kOld);

  // nobody's folder turning read-only while the file is written: the new
  // file has no name to leave behind, or where it has one, it cannot be
  // removed, and goes with the next run in the folder once it is writable.
  ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
  EXPECT_EQ(AsNobody([&] {
              return FailureOf([&] {
                FileReplacement file(path);
                file.Write(kOld);
                if (chmod(work.c_str(), 0555) != 0) throw std::runtime_error("chmod");
                file.Write(kOld);
                file.Commit();
              });
            }),
            "Impossible de créer le fichier " + path);
  std::set<std::string> left = ScratchFolder::Names(work);
  left.erase("RgP01.jpg");
  EXPECT_EQ(left.size(), GetParam().refusals.unnamedFile ? 1u : 0u);
  ASSERT_EQ(chmod(work.c_str(), 0755), 0);
  EXPECT_EQ(AsNobody([&] {
              RemoveAbandonedTemporaries(work);
              return std::string();
            }),
            "");
  EXPECT_EQ(ScratchFolder::Names(work), (std::set<std::string>{"RgP01.jpg"}));
  EXPECT_EQ(ReadBytes(path), kNew);
}

PIVEX_INSTANTIATE_SAVE_WAYS(SavedFileAsNobody);

}  // namespace
}  // namespace pivex::engine
