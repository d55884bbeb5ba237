#include "engine/files/TemporaryFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/files/Descriptor.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchFolder;
using testsupport::WriteText;

TEST(TemporaryFiles, NamesAreHiddenRandomAndKnownAgain) {
  const std::string name = TemporaryName();
  EXPECT_TRUE(name.starts_with(".pivex-")) << name;
  EXPECT_TRUE(IsTemporaryName(name)) << name;
  EXPECT_NE(TemporaryName(), name);
  for (const char* other :
       {".pivex-", ".pivex-abcdefABCDE", ".pivex-abcdefABCDEF1", ".pivex-abcdef-ABCDE",
        "pivex-abcdefABCDEF", ".Pivex-abcdefABCDEF", ".pivex-12-34-abcdef"}) {
    EXPECT_FALSE(IsTemporaryName(other)) << other;
  }
  EXPECT_TRUE(IsTemporaryName(".pivex-aB3xY9aB3xY9"));
}

// A file whose writer's lock is held, by another open file description of
// any process, stays; one whose lock is free is removed, whatever process
// id its writer had. Other names, and anything but a regular file of such
// a name (a link above all, whose target is never touched), stay.
TEST(TemporaryFiles, OnlyUnlockedFilesAreRemoved) {
  ScratchFolder folder;
  const std::string held = ".pivex-HeldHeldHeld", readOnly = ".pivex-ReadReadRead";
  const std::string gone = ".pivex-GoneGoneGone", writeOnly = ".pivex-WriteOnly000";
  const std::string link = ".pivex-LinkLinkLink", folderNamed = ".pivex-FoldFoldFold";
  const std::string other = ".pivex-Abc123", target = "target.bmp";
  for (const std::string& name : {held, readOnly, gone, writeOnly, other, target})
    WriteText(folder / name, "x");
  ASSERT_EQ(chmod((folder / writeOnly).c_str(), 0200), 0);
  ASSERT_EQ(chmod((folder / readOnly).c_str(), 0400), 0);
  fs::create_symlink(target, folder / link);
  fs::create_directory(folder / folderNamed);
  // The writer of `held`, a descriptor of this process: its own lock.
  const Descriptor writer(open((folder / held).c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_EQ(LockAsWriter(writer.get()), WriterLock::kTaken);

  RemoveAbandonedTemporaries(folder.path().string());
  EXPECT_EQ(folder.Names(), (std::set<std::string>{held, link, folderNamed, other, target}));
  EXPECT_EQ(ReadText(folder / target), "x");
  // A remover's lock in its turn keeps a writer from taking the file.
  const Descriptor remover(open((folder / held).c_str(), O_RDONLY | O_CLOEXEC));
  struct flock lock {};
  lock.l_type = F_RDLCK;
  EXPECT_NE(fcntl(remover.get(), F_OFD_SETLK, &lock), 0);
}

// A writer that ended, however (here without a word: _exit), lets its lock
// go with its process; the next run removes its file.
TEST(TemporaryFiles, AWriterThatEndedLeavesItsFileToTheNextRun) {
  ScratchFolder folder;
  const std::string name = TemporaryName();
  // The child tells on `ready` that it holds its file, and waits on `go`
  // for the parent to have looked.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    const int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const char done = fd >= 0 && LockAsWriter(fd) == WriterLock::kTaken ? 'y' : 'n';
    (void)!write(ready[1], &done, 1);
    char wait = 0;
    (void)!read(go[0], &wait, 1);
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char done = 0;
  ASSERT_EQ(read(ready[0], &done, 1), 1);
  EXPECT_EQ(done, 'y');
  RemoveAbandonedTemporaries(folder.path().string());
  EXPECT_EQ(folder.Names(), (std::set<std::string>{name})) << "a live writer's file went";
  close(go[1]);  // the child reads the end and goes
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  RemoveAbandonedTemporaries(folder.path().string());
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace pivex::engine
