#include "engine/FileWrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/Failure.h"
#include "engine/tests/ScratchFolder.h"
#include "engine/tests/SmallFileSystem.h"

namespace pivex::engine {
namespace {

namespace fs = std::filesystem;
using filetest::ReadBytes;
using filetest::ScratchFolder;
using filetest::SmallFileSystem;
using filetest::WriteBytes;

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w'};

// The message of the failure that `write` throws, or "" when it throws none.
std::string FailureOf(const std::function<void()>& write) {
  try {
    write();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST(FileWrite, CreatesAndReplacesWithExactlyTheBytes) {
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

TEST(FileWrite, WritableFilesOfAnyModeAreReplaced) {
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

TEST(FileWrite, NameOf255BytesIsWritten) {
  ScratchFolder folder;
  const std::string path = folder / (std::string(251, 'n') + ".jpg");
  WriteFileReplacing(path, kNew);
  EXPECT_EQ(ReadBytes(path), kNew);
  EXPECT_EQ(folder.Names().size(), 1u);
}

TEST(FileWrite, FileThatCannotBeCreatedIsNamedAndNothingChanges) {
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
    EXPECT_EQ(FailureOf([&] { WriteFileReplacing(path, kNew); }),
              "Impossible de créer le fichier " + path);
    EXPECT_EQ(folder.Names(), before);
    std::error_code noFile;
    if (fs::is_regular_file(path, noFile)) {
      EXPECT_EQ(ReadBytes(path), kOld);
    }
  }
}

TEST(FileWrite, LinkIsReplacedAndItsTargetLeftAlone) {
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
  }
}

TEST(FullDisk, FullDiskFailsAndKeepsTheOldFile) {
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
TEST(StreamedFileWrite, ChunksOfAnySizeMakeTheFile) {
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
TEST(StreamedFileWrite, FailureOfTheProducerKeepsTheOldFile) {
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

TEST(FullDisk, StreamedFileOnAFullDiskFailsInTheSink) {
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

}  // namespace
}  // namespace pivex::engine
