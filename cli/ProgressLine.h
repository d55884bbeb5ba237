#pragma once

#include <string>
#include <string_view>

namespace pivex::cli {

// Whether a progress line belongs on `fd`: a terminal, with a TERM (`term`,
// null when unset) that is neither empty nor "dumb". Elsewhere only plain
// lines are printed.
bool ProgressWanted(int fd, const char* term);

// The width of the terminal on `fd`: its window size, else COLUMNS (`columns`,
// null when unset), else 80.
int TerminalColumns(int fd, const char* columns);

// The columns a printable UTF-8 text takes: two for the wide characters of
// East Asian scripts and for pictographs, one for any other.
int DisplayWidth(std::string_view text);

// The progress text for the picture `index` of `total` (1-based) with `done`
// pictures finished, fitted into `columns` less one: a bar when there is room,
// the counter, then the (printable) name, cut with "…" where it must be.
std::string ProgressText(int done, int index, int total, std::string_view name, int columns);

// The one progress line of pivex-batch on the terminal `fd`. Each change is a
// single write: "\r", the text and an erase to the end of the line, so that
// ClearProgressLine can clear it from a signal handler at any moment. The
// terminal's width is read when the line is made and again whenever the
// terminal's size changes (SIGWINCH); a line that a narrower terminal now
// wraps over several rows (as tmux and most terminals rewrap it) is erased
// row by row, from its first: "\r", the cursor up to it, an erase to the end
// of the screen.
class ProgressLine {
 public:
  // columns: the COLUMNS variable (null when unset), for a terminal that
  // does not tell its width.
  explicit ProgressLine(int fd, const char* columns = nullptr);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  int fd() const { return fd_; }
  // The terminal's width as last read.
  int columns() const;
  void Show(std::string_view text);
  void Clear();

 private:
  int fd_;
};

// Clears the progress line shown, if any, every row it takes at the
// terminal's width; safe in a signal handler.
void ClearProgressLine() noexcept;

}  // namespace pivex::cli
