// pivex-batch out of memory: a real run under an address-space limit that a
// picture of the series exceeds. Both thread modes stop at that picture with
// the one message any front gives for memory, the files before it kept.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Messages.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Spawn.h"

namespace pivex::cli {
namespace {

using testsupport::FindProgram;
using testsupport::ProgramRun;
using testsupport::RunProgram;
using testsupport::ScratchFolder;

// A black 24-bit BMP file of width x height, its pixels a hole in the file
// (the file system gives zeros), so that a large picture costs no disk.
void WriteBlackBmp(const std::string& path, std::int32_t width, std::int32_t height) {
  const std::uint64_t row = (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
  const std::uint64_t size = 54 + row * static_cast<std::uint64_t>(height);
  std::vector<std::uint8_t> header(54, 0);
  const auto put = [&header](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(width), 4);
  put(22, static_cast<std::uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, row * static_cast<std::uint64_t>(height), 4);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kSanitizer = "AddressSanitizer";
#elif defined(__SANITIZE_THREAD__)
constexpr const char* kSanitizer = "ThreadSanitizer";
#else
constexpr const char* kSanitizer = nullptr;
#endif

TEST(BatchMemory, APictureLargerThanTheMemoryLeftStopsTheRunWithTheOneMessage) {
  if (kSanitizer != nullptr) {
    GTEST_SKIP() << kSanitizer << " reserves more address space than the limit allows";
  }
  const std::optional<std::string> prlimit = FindProgram("prlimit");
  if (!prlimit) GTEST_SKIP() << "prlimit is not installed (Debian: util-linux)";
  const ScratchFolder folder;
  WriteBlackBmp(folder / "ECRAN01.bmp", 60, 40);
  WriteBlackBmp(folder / "ECRAN02.bmp", 6000, 4000);  // 72 MB of pixels
  WriteBlackBmp(folder / "ECRAN03.bmp", 60, 40);
  for (const char* threads : {"-j1", "-j2"}) {
    SCOPED_TRACE(threads);
    // 64 MiB: the program runs in about half, but cannot hold the picture.
    const ProgramRun run =
        RunProgram(*prlimit, {"--as=67108864", "--", PIVEX_BATCH, "-q", threads, "--hg-colour", "0",
                              "--bd-colour", "0", folder / "ECRAN01.bmp"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string("ECRAN02.bmp : ") + messages::kSystemResources + ".\n");
    std::set<std::string> written;
    for (const std::string& name : folder.Names()) {
      if (name.starts_with("Rg")) written.insert(name);
    }
    EXPECT_EQ(written, (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg"}));
    for (const std::string& name : written) std::filesystem::remove(folder / name);
  }
}

}  // namespace
}  // namespace pivex::cli
