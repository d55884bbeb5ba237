#include "engine/files/RegularFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

namespace fs = std::filesystem;
using testsupport::ScratchFolder;
using testsupport::WriteText;

constexpr uid_t kNobody = 65534;

// What the readers see at a name: its bytes when it is a regular file they
// take, else nothing. The existence test and the opening always agree.
std::optional<std::string> Seen(const std::string& path, int at = AT_FDCWD) {
  const bool exists = IsRegularFile(path, at);
  std::optional<RegularFile> file = OpenRegularFile(path, at);
  EXPECT_EQ(exists, file.has_value()) << path;
  if (!file) return std::nullopt;
  std::string bytes(64, '\0');
  bytes.resize(ReadAt(file->descriptor.get(), reinterpret_cast<std::uint8_t*>(bytes.data()),
                      bytes.size(), 0));
  // Reads block as usual once the file is known to be regular.
  EXPECT_EQ(fcntl(file->descriptor.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(file->descriptor.get(), F_GETFD) & FD_CLOEXEC, 0);
  return bytes;
}

TEST(RegularFile, OnlyRegularFilesAreOpenedAndNothingWaits) {
  ScratchFolder folder;
  WriteText(folder / "file", "bytes");
  fs::create_directory(folder / "folder");
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_symlink("file", folder / "link");
  fs::create_symlink("gone", folder / "broken");
  fs::create_symlink("pipe", folder / "link-to-pipe");
  EXPECT_EQ(Seen(folder / "file"), "bytes");
  EXPECT_EQ(Seen(folder / "link"), "bytes");
  for (const char* name : {"folder", "pipe", "broken", "link-to-pipe", "missing", "file/under"}) {
    EXPECT_EQ(Seen(folder / name), std::nullopt) << name;
  }
  EXPECT_EQ(Seen("/dev/null"), std::nullopt);

  // Relative to an open folder.
  const Descriptor at(open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(Seen("file", at.get()), "bytes");
  EXPECT_EQ(Seen("pipe", at.get()), std::nullopt);
}

TEST(RegularFile, ReadAtStopsAtTheEndOfTheFile) {
  ScratchFolder folder;
  WriteText(folder / "file", "0123456789");
  std::optional<RegularFile> file = OpenRegularFile(folder / "file");
  ASSERT_TRUE(file);
  std::vector<std::uint8_t> bytes(8);
  EXPECT_EQ(ReadAt(file->descriptor.get(), bytes.data(), 8, 6), 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "6789");
  // A file cut since it was opened ends where it now ends.
  ASSERT_EQ(truncate((folder / "file").c_str(), 3), 0);
  EXPECT_EQ(ReadAt(file->descriptor.get(), bytes.data(), 8, 0), 3u);
  std::vector<std::uint8_t> first(2), second(4);
  iovec places[] = {{first.data(), first.size()}, {second.data(), second.size()}};
  EXPECT_EQ(ReadAt(file->descriptor.get(), places, 0), 3u);
  EXPECT_EQ(std::string(first.begin(), first.end()), "01");
  EXPECT_EQ(second[0], '2');
}

TEST(RegularFile, ANameThatCannotBeOpenedIsAFailure) {
  ScratchFolder folder;
  const std::string tooLong = folder / std::string(300, 'n');
  EXPECT_THROW(OpenRegularFile(tooLong), Failure);
}

// In a folder the effective user does not own, only the user's own links
// are followed; in the user's own folder, every link is. Root plays the
// user, nobody the other one.
TEST(RegularFile, AnotherUsersLinkInAnotherUsersFolderIsNoFile) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to the user nobody needs root";
  ScratchFolder scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  // A file only root may read, which a link could lead root's run to.
  const std::string secret = scratch / "secret";
  WriteText(secret, "root's bytes");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);

  struct Case {
    const char* name;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"nobody's link in nobody's folder", kNobody, kNobody, false},
      {"root's link in nobody's folder", kNobody, 0, true},
      {"nobody's link in root's folder", 0, kNobody, true},
      {"root's link in root's folder", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = scratch / "work";
    fs::remove_all(work);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(chown(work.c_str(), c.folderOwner, c.folderOwner), 0);
    for (const std::string& target : {secret, std::string("../secret")}) {
      SCOPED_TRACE(target);
      const std::string link = work + "/RgP50.jpg";
      fs::remove(link);
      ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
      EXPECT_EQ(Seen(link), c.followed ? std::optional<std::string>("root's bytes") : std::nullopt);
      const Descriptor at(open(work.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      EXPECT_EQ(Seen("RgP50.jpg", at.get()),
                c.followed ? std::optional<std::string>("root's bytes") : std::nullopt);
    }
    // A file itself, whoever owns it, is a file.
    WriteText(work + "/RgP51.jpg", "nobody's bytes");
    ASSERT_EQ(chown((work + "/RgP51.jpg").c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(Seen(work + "/RgP51.jpg"), "nobody's bytes");
  }
}

}  // namespace
}  // namespace pivex::engine
