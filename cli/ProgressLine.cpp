#include "cli/ProgressLine.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/base/Utf8.h"

namespace pivex::cli {

namespace {

constexpr int kDefaultColumns = 80;
constexpr int kBarWidth = 30;
constexpr int kSmallestBar = 10;

// The terminal that shows a progress line, or -1: what a signal handler
// clears; the columns its text takes; the terminal of the progress line made
// and its width, which SIGWINCH reads again.
std::atomic<int> shownOn{-1};
std::atomic<int> shownWidth{0};
std::atomic<int> lineTerminal{-1};
std::atomic<int> terminalWidth{kDefaultColumns};

// The window size's columns of the terminal `fd`, or 0.
int WindowColumns(int fd) noexcept {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

void SizeChanged(int) {
  const int saved = errno;
  const int fd = lineTerminal.load();
  if (const int columns = fd >= 0 ? WindowColumns(fd) : 0; columns > 0) {
    terminalWidth.store(columns);
  }
  errno = saved;
}

// The rows a text `width` columns wide, written from the start of a row,
// takes on a terminal `columns` wide.
int RowsTaken(int width, int columns) noexcept {
  return columns > 0 && width > columns ? (width + columns - 1) / columns : 1;
}

// "\r", then the cursor up `rows` - 1 rows, into `out` (at least 16 bytes);
// returns the length. Safe in a signal handler.
std::size_t ToFirstRow(int rows, char* out) noexcept {
  std::size_t at = 0;
  out[at++] = '\r';
  if (rows <= 1) return at;
  out[at++] = '\033';
  out[at++] = '[';
  char digits[12];
  std::size_t count = 0;
  for (int up = rows - 1; up > 0; up /= 10) digits[count++] = static_cast<char>('0' + up % 10);
  while (count > 0) out[at++] = digits[--count];
  out[at++] = 'A';
  return at;
}

// The erase after a text: the end of its row, or of the screen when the line
// before took more rows.
const char* EraseAfter(int rows) noexcept {
  return rows > 1 ? "\033[J" : "\033[K";
}

void WriteAll(int fd, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Two columns for the wide characters of East Asian scripts and for the
// pictographs, one for every other.
int CharWidth(char32_t code) {
  static constexpr std::pair<char32_t, char32_t> kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1FAFF}, {0x20000, 0x3FFFD},
  };
  for (const auto& [first, last] : kWide) {
    if (code >= first && code <= last) return 2;
  }
  return 1;
}

// The longest start of `text` that takes at most `columns`, cut between two
// characters.
std::string_view FittedStart(std::string_view text, int columns) {
  std::size_t at = 0;
  int width = 0;
  while (at < text.size()) {
    const engine::Utf8Char c = engine::DecodeUtf8At(text, at);
    const std::size_t length = c.length == 0 ? 1 : c.length;
    const int charWidth = CharWidth(c.code);
    if (width + charWidth > columns) break;
    width += charWidth;
    at += length;
  }
  return text.substr(0, at);
}

}  // namespace

bool ProgressWanted(int fd, const char* term) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(fd) == 1;
}

int TerminalColumns(int fd, const char* columns) {
  if (const int window = WindowColumns(fd); window > 0) return window;
  if (columns != nullptr) {
    const char* end = columns + std::strlen(columns);
    int value = 0;
    const auto [stop, error] = std::from_chars(columns, end, value);
    if (error == std::errc() && stop == end && value > 0) return value;
  }
  return kDefaultColumns;
}

int DisplayWidth(std::string_view text) {
  int width = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const engine::Utf8Char c = engine::DecodeUtf8At(text, at);
    width += CharWidth(c.code);
    at += c.length == 0 ? 1 : c.length;
  }
  return width;
}

std::string ProgressText(int done, int index, int total, std::string_view name, int columns) {
  const int room = std::max(columns - 1, 0);  // the last column would wrap on some terminals
  std::string counter = std::to_string(index) + "/" + std::to_string(total);
  const int nameWidth = DisplayWidth(name);
  const int plainWidth = static_cast<int>(counter.size()) + 1 + nameWidth;
  std::string text;
  // A bar when at least its smallest form fits beside the counter and the name.
  const int barRoom = room - plainWidth - 3;  // "[", "] "
  if (barRoom >= kSmallestBar && total > 0) {
    const int width = std::min(barRoom, kBarWidth);
    const int filled = std::clamp(done, 0, total) * width / total;
    text = "[";
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(width - filled), '.');
    text += "] ";
  }
  text += counter;
  if (static_cast<int>(text.size()) + 1 + nameWidth <= room) {
    text += ' ';
    text += name;
  } else if (static_cast<int>(text.size()) + 3 <= room) {
    const int nameRoom = room - static_cast<int>(text.size()) - 2;  // " " and "…"
    text += ' ';
    text += FittedStart(name, nameRoom);
    text += "…";
  }
  if (DisplayWidth(text) > room) return std::string(FittedStart(text, room));
  return text;
}

ProgressLine::ProgressLine(int fd, const char* columns) : fd_(fd) {
  terminalWidth.store(TerminalColumns(fd, columns));
  lineTerminal.store(fd);
  struct sigaction resized {};
  resized.sa_handler = SizeChanged;
  sigemptyset(&resized.sa_mask);
  resized.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resized, nullptr);
}

ProgressLine::~ProgressLine() {
  Clear();
  struct sigaction fallBack {};
  fallBack.sa_handler = SIG_DFL;
  sigemptyset(&fallBack.sa_mask);
  sigaction(SIGWINCH, &fallBack, nullptr);
  lineTerminal.store(-1);
}

int ProgressLine::columns() const {
  return terminalWidth.load();
}

void ProgressLine::Show(std::string_view text) {
  // Over the line shown, from its first row.
  const int rows = shownOn.load() == fd_ ? RowsTaken(shownWidth.load(), columns()) : 1;
  char start[16];
  std::string line(start, ToFirstRow(rows, start));
  line += text;
  line += EraseAfter(rows);
  WriteAll(fd_, line.data(), line.size());
  shownWidth.store(DisplayWidth(text));
  shownOn.store(fd_);
}

void ProgressLine::Clear() {
  ClearProgressLine();
}

void ClearProgressLine() noexcept {
  const int fd = shownOn.exchange(-1);
  if (fd < 0) return;
  const int rows = RowsTaken(shownWidth.load(), terminalWidth.load());
  char erase[20];
  std::size_t length = ToFirstRow(rows, erase);
  for (const char* rest = EraseAfter(rows); *rest != '\0'; ++rest) erase[length++] = *rest;
  WriteAll(fd, erase, length);
}

}  // namespace pivex::cli
