/*
 * Turns a JPEG file into an RTF picture group: the frame's size gives the header, then the file's
 * bytes follow unchanged as hex digits, passed on in chunks so that memory use doesn't grow with
 * the file.
 */
#include "report/EmbeddedPicture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/files/RegularFile.h"
#include "report/JpegFrame.h"
#include "report/PictureGoal.h"

namespace pivex::report {

namespace {

constexpr std::size_t kBytesPerLine = 64;  // 128 hex digits
constexpr std::size_t kLinesPerChunk = 1024;

// The view borrows the string, so a temporary passed here lasts only until the sink call returns.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool WriteEmbeddedJpeg(int fd, const engine::ByteSink& sink) {
  const std::optional<PixelSize> size = JpegFrameSize(fd);
  // Checked before anything reaches the sink, so that false means no group was begun.
  if (!size) return false;
  const GoalSize goal = FittedGoal(*size);
  sink(Bytes(R"({\pict\jpegblip\picw)" + std::to_string(size->width) + R"(\pich)" +
             std::to_string(size->height) + R"(\picwgoal)" + std::to_string(goal.width) +
             R"(\pichgoal)" + std::to_string(goal.height)));

  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::uint8_t> bytes(kBytesPerLine * kLinesPerChunk);
  std::vector<std::uint8_t> text;
  text.reserve(kLinesPerChunk * (2 + 2 * kBytesPerLine));
  std::uint64_t offset = 0;
  for (;;) {
    const std::size_t count = engine::ReadAt(fd, bytes.data(), bytes.size(), offset);
    if (count == 0) break;
    offset += count;
    text.clear();
    for (std::size_t i = 0; i < count; ++i) {
      // True at byte 0 too: that first line break keeps the digits from being read as part of the
      // \pichgoal number.
      if (i % kBytesPerLine == 0) {
        text.push_back('\r');
        text.push_back('\n');
      }
      text.push_back(static_cast<std::uint8_t>(kDigits[bytes[i] >> 4]));
      text.push_back(static_cast<std::uint8_t>(kDigits[bytes[i] & 0x0F]));
    }
    sink(text);
    // A short read counts as the file's end.
    if (count < bytes.size()) break;
  }
  sink(Bytes("}"));
  return true;
}

}  // namespace pivex::report
