#include "engine/files/FileWrite.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/files/TemporaryFiles.h"
#include "engine/tests/FileWriteCases.h"
#include "tests/support/FuseMount.h"
#include "tests/support/SaveWays.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/Spawn.h"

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
using testsupport::SmallFileSystem;
using testsupport::WriteBytes;

// Each suite runs every way of saving (SaveWays.h): they must write alike.
class SavedFile : public testsupport::SavedEachWay {};
class SavedOnFullDisk : public testsupport::SavedEachWay {};
class StreamedFile : public testsupport::SavedEachWay {};

TEST_P(SavedFile, CreatesAndReplacesWithExactlyTheBytes) {
  ScratchFolder folder;
  const std::string path = folder / "crop.bmp";
  WriteFileReplacing(path, kOld);
  EXPECT_EQ(ReadBytes(path), kOld);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~CurrentUmask());

  WriteFileReplacing(path, kNew);  // shorter: nothing of the old bytes remains
  EXPECT_EQ(ReadBytes(path), kNew);
  WriteFileReplacing(path, {});
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"crop.bmp"}));
}

TEST_P(SavedFile, WritableFilesOfAnyModeAreReplaced) {
  ScratchFolder folder;
  for (const mode_t mode : {0644, 0200, 0020, 0002}) {
    SCOPED_TRACE(mode);
    const std::string path = folder / "crop.jpg";
    WriteBytes(path, kOld);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    WriteFileReplacing(path, kNew);
    EXPECT_EQ(ReadBytes(path), kNew);
  }
}

TEST_P(SavedFile, NameOf255BytesIsWritten) {
  ScratchFolder folder;
  const std::string path = folder / (std::string(251, 'n') + ".jpg");
  WriteFileReplacing(path, kNew);
  EXPECT_EQ(ReadBytes(path), kNew);
  EXPECT_EQ(folder.Names().size(), 1u);
}

TEST_P(SavedFile, FileThatCannotBeCreatedIsNamedAndNothingChanges) {
  struct Case {
    const char* name;
    std::string file;                                 // in the scratch folder
    std::function<void(const ScratchFolder&)> setUp;  // what the folder holds before
  };
  const Case cases[] = {
      {"missing folder", "gone/crop.bmp", [](const ScratchFolder&) {}},
      {"name too long", std::string(252, 'n') + ".jpg", [](const ScratchFolder&) {}},
      {"read-only file", "crop.jpg",
       [](const ScratchFolder& f) {
         WriteBytes(f / "crop.jpg", kOld);
         chmod((f / "crop.jpg").c_str(), 0444);
       }},
      {"read-only executable", "crop.jpg",
       [](const ScratchFolder& f) {
         WriteBytes(f / "crop.jpg", kOld);
         chmod((f / "crop.jpg").c_str(), 0555);
       }},
      {"folder of that name", "crop.bmp",
       [](const ScratchFolder& f) { fs::create_directory(f / "crop.bmp"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    c.setUp(folder);
    const auto before = folder.Names();
    const std::string path = folder / c.file;
    EXPECT_EQ(FailureOf([&] { Replace(path, kNew); }), "Impossible de créer le fichier " + path);
    EXPECT_EQ(folder.Names(), before);
    std::error_code noFile;
    if (fs::is_regular_file(path, noFile)) {
      EXPECT_EQ(ReadBytes(path), kOld);
    }
  }
}

TEST_P(SavedFile, LinkIsReplacedAndItsTargetLeftAlone) {
  ScratchFolder folder;
  for (const mode_t targetMode : {0644, 0444}) {
    SCOPED_TRACE(targetMode);
    const std::string target = folder / "elsewhere.bmp";
    const std::string link = folder / "crop.bmp";
    fs::remove(link);
    fs::remove(target);
    WriteBytes(target, kOld);
    ASSERT_EQ(chmod(target.c_str(), targetMode), 0);
    fs::create_symlink("elsewhere.bmp", link);

    WriteFileReplacing(link, kNew);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(link), kNew);
    EXPECT_EQ(ReadBytes(target), kOld);
    // The mode a new file gets, neither the link's (rwxrwxrwx) nor its
    // target's.
    EXPECT_EQ(StatusOf(link).st_mode & 07777, 0666 & ~CurrentUmask());
  }
}

// The user's own file keeps its mode and group; another user's file (given
// away by root, for whom the test runs as root) becomes the user's, with the
// mode a new file gets.
TEST_P(SavedFile, ReplacedFileKeepsItsModeOnlyWhenItIsTheUsers) {
  const bool root = geteuid() == 0;
  struct Case {
    mode_t mode;
    uid_t uid;  // for root only; others keep their own
    gid_t gid;
  };
  const Case cases[] = {{0600, 65534, 65534}, {0640, 0, 65534}, {0755, 1234, 4321},
                        {06755, 1234, 4321},  {0200, 0, 0},     {0604, 65534, 0},
                        {06750, 0, 4321},     {0666, 65534, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::oct << c.mode << std::dec << " " << c.uid << ":" << c.gid);
    ScratchFolder folder;
    const std::string path = folder / "crop.bmp";
    WriteBytes(path, kOld);
    if (root) {
      ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const struct stat before = StatusOf(path);
    const bool own = before.st_uid == geteuid();
    Replace(path, kNew);
    const struct stat after = StatusOf(path);
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, own ? c.mode : 0666 & ~CurrentUmask());
    EXPECT_EQ(after.st_uid, geteuid());
    EXPECT_EQ(after.st_gid, own ? before.st_gid : getegid());
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"crop.bmp"}));
  }
}

// Other names of the old file keep the old bytes: the new file is another.
TEST_P(SavedFile, HardLinkToAReplacedFileKeepsTheOldBytes) {
  ScratchFolder folder;
  const std::string path = folder / "crop.jpg";
  WriteBytes(path, kOld);
  ASSERT_EQ(link(path.c_str(), (folder / "other.jpg").c_str()), 0);
  WriteFileReplacing(path, kNew);
  EXPECT_EQ(ReadBytes(path), kNew);
  EXPECT_EQ(ReadBytes(folder / "other.jpg"), kOld);
}

// What happens in the folder while the new file is written.
TEST_P(SavedFile, ChangesInTheFolderDuringTheWrite) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> duringWrite;
    bool replaced;                  // else "Impossible de créer le fichier"
    std::set<std::string> after;    // the names in the folder, wherever it is now
    const char* movedTo = nullptr;  // the folder's new name in the scratch folder
  };
  const Case cases[] = {
      {"nothing", [](const ScratchFolder&) {}, true, {"crop.bmp"}},
      {"a writable file appears",
       [](const ScratchFolder& f) {
         WriteBytes(f / "work/crop.bmp", kOld);
         chmod((f / "work/crop.bmp").c_str(), 0640);
       },
       true,
       {"crop.bmp"}},
      {"a read-only file appears",
       [](const ScratchFolder& f) {
         WriteBytes(f / "work/crop.bmp", kOld);
         chmod((f / "work/crop.bmp").c_str(), 0444);
       },
       false,
       {"crop.bmp"}},
      {"a folder appears",
       [](const ScratchFolder& f) { fs::create_directory(f / "work/crop.bmp"); },
       false,
       {"crop.bmp"}},
      {"the folder is moved",
       [](const ScratchFolder& f) { fs::rename(f / "work", f / "moved"); },
       false,
       {},
       "moved"},
      {"the folder is removed",
       [](const ScratchFolder& f) { fs::remove_all(f / "work"); },
       false,
       {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name);
    ScratchFolder scratch;
    fs::create_directory(scratch / "work");
    const std::string path = scratch / "work/crop.bmp";
    const std::string message = FailureOf([&] {
      FileReplacement file(path);
      file.Write(kNew);
      c.duringWrite(scratch);
      file.Write(kNew);
      file.Commit();
    });
    EXPECT_EQ(message, c.replaced ? "" : "Impossible de créer le fichier " + path);
    const std::string now = c.movedTo ? scratch / c.movedTo : scratch / "work";
    if (!fs::exists(now)) continue;
    EXPECT_EQ(ScratchFolder::Names(now), c.after);
    if (c.replaced) {
      EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'n', 'e', 'w', 'n', 'e', 'w'}));
      if (std::string(c.name) == "a writable file appears") {
        EXPECT_EQ(StatusOf(path).st_mode & 07777, 0640u);
      }
    } else if (fs::is_regular_file(now + "/crop.bmp")) {
      EXPECT_EQ(ReadBytes(now + "/crop.bmp"), kOld);
    }
  }
}

// A file never committed leaves nothing when it is dropped. A process that
// ends in the middle of the write without running any more code leaves
// nothing where the file has no name; where it has one, a temporary name,
// which the next run removes once the writer is gone, and not before.
TEST_P(SavedFile, AnUnfinishedWriteLeavesNothing) {
  {
    ScratchFolder folder;
    WriteBytes(folder / "crop.bmp", kOld);
    {
      FileReplacement file(folder / "crop.bmp");
      file.Write(kNew);
    }
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"crop.bmp"}));
    EXPECT_EQ(ReadBytes(folder / "crop.bmp"), kOld);
  }

  ScratchFolder folder;
  WriteBytes(folder / "crop.bmp", kOld);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileReplacement file(folder / "crop.bmp");
    file.Write(std::vector<std::uint8_t>(1 << 20, 7));
    _exit(0);  // as a killed process: no destructor runs
  }
  {
    // A writer at work beside: its file stays while a run removes what
    // ended writers left, and is then given its name.
    FileReplacement live(folder / "live.bmp");
    live.Write(kNew);
    RemoveAbandonedTemporaries(folder.path().string());
    live.Commit();
    EXPECT_EQ(ReadBytes(folder / "live.bmp"), kNew);
    fs::remove(folder / "live.bmp");
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::set<std::string> left = folder.Names();
  left.erase("crop.bmp");
  if (GetParam().refusals.unnamedFile) {
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(IsTemporaryName(*left.begin())) << *left.begin();
  } else {
    EXPECT_TRUE(left.empty());
  }
  RemoveAbandonedTemporaries(folder.path().string());
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"crop.bmp"}));
  EXPECT_EQ(ReadBytes(folder / "crop.bmp"), kOld);
}

// The descriptors open in this process.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A write refused at any step closes all it opened: the folder's descriptor
// and the new file's.
TEST_P(SavedFile, RefusedWritesLeaveNoDescriptorOpen) {
  ScratchFolder folder;
  const std::string readOnly = folder / "read-only.jpg";
  WriteBytes(readOnly, kOld);
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  fs::create_directory(folder / "work");
  const std::size_t before = OpenDescriptors();
  for (int i = 0; i < 100; ++i) {
    // Refused when it starts, the folder already open.
    EXPECT_NE(FailureOf([&] { WriteFileReplacing(readOnly, kNew); }), "");
    // Refused when it is committed: a file of that name turned read-only.
    EXPECT_NE(FailureOf([&] {
                FileReplacement file(folder / "late.jpg");
                file.Write(kNew);
                WriteBytes(folder / "late.jpg", kOld);
                chmod((folder / "late.jpg").c_str(), 0444);
                file.Commit();
              }),
              "");
    fs::remove(folder / "late.jpg");
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"read-only.jpg", "work"}));
}

// A replaced file keeps its access list, and its mode with it: the list's
// mask does not turn into group permissions.
TEST_P(SavedFile, ReplacedFileKeepsItsAccessList) {
  const std::optional<std::string> setfacl = testsupport::FindProgram("setfacl");
  if (!setfacl) GTEST_SKIP() << "setfacl (package acl) is not installed";
  ScratchFolder folder;
  const std::string path = folder / "crop.bmp";
  WriteBytes(path, kOld);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const testsupport::ProgramRun set =
      testsupport::RunProgram(*setfacl, {"-m", "u:nobody:rw-", path});
  if (set.exitCode != 0) GTEST_SKIP() << "this file system keeps no access lists: " << set.err;
  const auto accessList = [](const std::string& file) {
    std::vector<char> list(4096);
    const ssize_t size =
        lgetxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size());
    list.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return list;
  };
  const std::vector<char> before = accessList(path);
  ASSERT_FALSE(before.empty());
  const mode_t modeBefore = StatusOf(path).st_mode & 07777;

  WriteFileReplacing(path, kNew);
  EXPECT_EQ(ReadBytes(path), kNew);
  EXPECT_EQ(accessList(path), before);
  EXPECT_EQ(StatusOf(path).st_mode & 07777, modeBefore);
  // A file without a list gets none.
  const std::string plain = folder / "plain.bmp";
  WriteBytes(plain, kOld);
  WriteFileReplacing(plain, kNew);
  EXPECT_TRUE(accessList(plain).empty());
}

TEST_P(SavedOnFullDisk, FullDiskFailsAndKeepsTheOldFile) {
  SmallFileSystem small("64k");
  PIVEX_REQUIRE_SMALL_FILE_SYSTEM(small);
  const std::string path = small / "crop.bmp";
  WriteBytes(path, kOld);
  const std::vector<std::uint8_t> large(1 << 20, 0x5A);
  EXPECT_EQ(FailureOf([&] { WriteFileReplacing(path, large); }), "Erreur d'écriture dans le flux");
  EXPECT_EQ(ReadBytes(path), kOld);
  EXPECT_EQ(ScratchFolder::Names(small.path()), (std::set<std::string>{"crop.bmp"}));
  // The space is given back: a file that fits is still written.
  WriteFileReplacing(path, kNew);
  EXPECT_EQ(ReadBytes(path), kNew);
}

// The bytes of a streamed file are the chunks in order, whatever their sizes:
// empty, small ones gathered, one crossing the gathering size, one larger.
TEST_P(StreamedFile, ChunksOfAnySizeMakeTheFile) {
  ScratchFolder folder;
  const std::string path = folder / "Pivex.rtf";
  WriteBytes(path, kOld);
  std::vector<std::vector<std::uint8_t>> chunks = {{}, {'a'}, {'b', 'c'}};
  for (const std::size_t size :
       {std::size_t{40000}, std::size_t{40000}, std::size_t{300000}, std::size_t{7}}) {
    std::vector<std::uint8_t> chunk(size);
    for (std::size_t i = 0; i < size; ++i)
      chunk[i] = static_cast<std::uint8_t>(i * 7 + chunks.size());
    chunks.push_back(std::move(chunk));
  }
  std::vector<std::uint8_t> expected;
  for (const auto& chunk : chunks) expected.insert(expected.end(), chunk.begin(), chunk.end());

  StreamFileReplacing(path, [&](const ByteSink& sink) {
    for (const auto& chunk : chunks) sink(chunk);
  });
  EXPECT_EQ(ReadBytes(path), expected);
  StreamFileReplacing(path, [](const ByteSink&) {});
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"Pivex.rtf"}));
}

// A failure of the producer, before or after bytes reached the file, passes
// on as it is and leaves the old file and no temporary file.
TEST_P(StreamedFile, FailureOfTheProducerKeepsTheOldFile) {
  ScratchFolder folder;
  const std::string path = folder / "Pivex.rtf";
  WriteBytes(path, kOld);
  for (const std::size_t before : {std::size_t{0}, std::size_t{10}, std::size_t{200000}}) {
    SCOPED_TRACE(before);
    EXPECT_EQ(FailureOf([&] {
                StreamFileReplacing(path, [&](const ByteSink& sink) {
                  sink(std::vector<std::uint8_t>(before, 'x'));
                  throw Failure("Erreur de lecture du flux");
                });
              }),
              "Erreur de lecture du flux");
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"Pivex.rtf"}));
  }
}

TEST_P(SavedOnFullDisk, StreamedFileOnAFullDiskFailsInTheSink) {
  SmallFileSystem small("64k");
  PIVEX_REQUIRE_SMALL_FILE_SYSTEM(small);
  const std::string path = small / "Pivex.rtf";
  WriteBytes(path, kOld);
  bool sinkFailed = false;
  const std::vector<std::uint8_t> line(130, 'f');
  EXPECT_EQ(FailureOf([&] {
              StreamFileReplacing(path, [&](const ByteSink& sink) {
                try {
                  for (int i = 0; i < 10000; ++i) sink(line);
                } catch (const Failure&) {
                  sinkFailed = true;
                  throw;
                }
              });
            }),
            "Erreur d'écriture dans le flux");
  EXPECT_TRUE(sinkFailed) << "the sink went on after the disk was full";
  EXPECT_EQ(ReadBytes(path), kOld);
  EXPECT_EQ(ScratchFolder::Names(small.path()), (std::set<std::string>{"Pivex.rtf"}));
}

// A real FUSE mount, where the file system itself refuses what it refuses
// (files without a name, most often): the writer finds its way unforced.
TEST(SavedOnFuse, FilesAreCreatedAndReplacedOnAFuseMount) {
  ScratchFolder scratch;
  fs::create_directory(scratch / "under");
  fs::create_directory(scratch / "mounted");
  const testsupport::FuseMount mount(scratch / "under", scratch / "mounted");
  if (!mount.why().empty()) GTEST_SKIP() << mount.why();

  const std::string path = scratch / "mounted/crop.jpg";
  WriteFileReplacing(path, kOld);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  WriteFileReplacing(path, kNew);
  EXPECT_EQ(ReadBytes(scratch / "under/crop.jpg"), kNew);
  EXPECT_EQ(StatusOf(path).st_mode & 07777, 0640u);
  EXPECT_EQ(ScratchFolder::Names(scratch / "under"), (std::set<std::string>{"crop.jpg"}));
}

PIVEX_INSTANTIATE_SAVE_WAYS(SavedFile);
PIVEX_INSTANTIATE_SAVE_WAYS(SavedOnFullDisk);
PIVEX_INSTANTIATE_SAVE_WAYS(StreamedFile);

}  // namespace
}  // namespace pivex::engine
