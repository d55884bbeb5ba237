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

#include "engine/base/Messages.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SparseBmp.h"
#include "tests/support/Spawn.h"

namespace pivex::cli {
namespace {

using testsupport::FindProgram;
using testsupport::ProgramRun;
using testsupport::RunProgram;
using testsupport::ScratchFolder;

// A black 24-bit BMP file of width x height that costs no disk.
void WriteBlackBmp(const std::string& path, std::int32_t width, std::int32_t height) {
  const int fd = testsupport::WriteSparseBmp(path, width, height, 24);
  ASSERT_GE(fd, 0) << path;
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
