#include "report/EmbeddedPicture.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Failure.h"
#include "engine/Messages.h"
#include "report/JpegFrame.h"
#include "report/PictureGoal.h"

namespace pivex::report {

namespace {

constexpr std::size_t kBytesPerLine = 64;  // 128 hex digits
constexpr std::size_t kLinesPerChunk = 1024;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t ReadChunk(int fd, off_t offset, std::uint8_t* bytes, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t got = pread(fd, bytes + total, size - total, offset + static_cast<off_t>(total));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw engine::Failure(messages::kStreamReadError);
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

}  // namespace

bool WriteEmbeddedJpeg(int fd, const engine::ByteSink& sink) {
  const std::optional<PixelSize> size = JpegFrameSize(fd);
  if (!size) return false;
  const GoalSize goal = FittedGoal(*size);
  sink(Bytes(R"({\pict\jpegblip\picw)" + std::to_string(size->width) + R"(\pich)" +
             std::to_string(size->height) + R"(\picwgoal)" + std::to_string(goal.width) +
             R"(\pichgoal)" + std::to_string(goal.height)));

  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::uint8_t> bytes(kBytesPerLine * kLinesPerChunk);
  std::vector<std::uint8_t> text;
  text.reserve(kLinesPerChunk * (2 + 2 * kBytesPerLine));
  off_t offset = 0;
  for (;;) {
    const std::size_t count = ReadChunk(fd, offset, bytes.data(), bytes.size());
    if (count == 0) break;
    offset += static_cast<off_t>(count);
    text.clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (i % kBytesPerLine == 0) {
        text.push_back('\r');
        text.push_back('\n');
      }
      text.push_back(static_cast<std::uint8_t>(kDigits[bytes[i] >> 4]));
      text.push_back(static_cast<std::uint8_t>(kDigits[bytes[i] & 0x0F]));
    }
    sink(text);
    if (count < bytes.size()) break;
  }
  sink(Bytes("}"));
  return true;
}

}  // namespace pivex::report
