#include "cli/BatchFront.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/ProgressLine.h"

namespace pivex::cli {
namespace {

const engine::SeriesStep kStep{
    7, "/d/ecran07.BMP", {10, 5, 50, 30}, "/d/RgECRAN07.bmp", "/d/RgECRAN07.jpg"};
const char* const kLine =
    "/d/ecran07.BMP : rectangle (10, 5) - (50, 30), 40 x 25 -> /d/RgECRAN07.bmp /d/RgECRAN07.jpg\n";

// A pipe whose reading end gathers what a progress line writes.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(ends_, O_NONBLOCK), 0); }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int writing() const { return ends_[1]; }
  std::string Read() const {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(ends_[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
    return text;
  }

 private:
  int ends_[2] = {-1, -1};
};

TEST(BatchFront, WritesOneLinePerPictureOrNoneWhenQuietOrTheRectangleAloneInADryRun) {
  struct Case {
    BatchFront::Settings settings;
    std::string out;
  };
  const Case cases[] = {
      {{false, false}, kLine},
      {{true, false}, ""},
      {{false, true}, "/d/ecran07.BMP : rectangle (10, 5) - (50, 30), 40 x 25\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    {
      BatchFront front(out, nullptr, c.settings);
      front.SeriesCounted(1);
      front.PictureFound(7, "/d/ecran07.BMP");
      EXPECT_EQ(front.CurrentPicture(), "/d/ecran07.BMP");
      front.StepDone(kStep);
    }
    EXPECT_EQ(out.str(), c.out);
  }
}

// A crop of no width, or of no height, has empty files: its line says so.
TEST(BatchFront, AnEmptyCropSaysItAndThatItsFilesAreEmpty) {
  struct Case {
    engine::CropRect rect;
    bool dryRun;
    std::string rest;  // after the picture's name
  };
  const std::string files = " -> /d/RgECRAN07.bmp /d/RgECRAN07.jpg";
  const Case cases[] = {
      {{10, 5, 10, 30}, false, "(10, 5) - (10, 30), 0 x 25 (vide)" + files + " (vides)"},
      {{10, 5, 50, 5}, false, "(10, 5) - (50, 5), 40 x 0 (vide)" + files + " (vides)"},
      {{10, 5, 10, 2}, false, "(10, 5) - (10, 2), 0 x -3 (vide)" + files + " (vides)"},
      {{0, 0, 0, 0}, false, "(0, 0) - (0, 0), 0 x 0 (vide)" + files + " (vides)"},
      {{0, 0, 0, 0}, true, "(0, 0) - (0, 0), 0 x 0 (vide)"},
      {{10, 5, 11, 6}, false, "(10, 5) - (11, 6), 1 x 1" + files},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    BatchFront front(out, nullptr, {false, c.dryRun});
    front.SeriesCounted(1);
    front.PictureFound(7, "/d/ecran07.BMP");
    engine::SeriesStep step = kStep;
    step.rect = c.rect;
    front.StepDone(step);
    EXPECT_EQ(out.str(), "/d/ecran07.BMP : rectangle " + c.rest + "\n");
  }
}

TEST(BatchFront, TheProgressCountsTheExistingPicturesAndIsClearedBeforeEachLineAndAtTheEnd) {
  const Pipe pipe;
  ProgressLine progress(pipe.writing());
  std::ostringstream out;
  {
    BatchFront front(out, &progress, {});
    front.SeriesCounted(2);
    front.PictureFound(7, "/d/ecran07.BMP");
    EXPECT_EQ(pipe.Read(), "\r[" + std::string(30, '.') + "] 1/2 ecran07.BMP\033[K");
    front.StepDone(kStep);
    EXPECT_EQ(pipe.Read(), "\r\033[K\r[" + std::string(15, '#') + std::string(15, '.') +
                               "] 1/2 ecran07.BMP\033[K");
    front.PictureFound(9, "/d/a\nb09.bmp");
    EXPECT_EQ(pipe.Read(),
              "\r[" + std::string(15, '#') + std::string(15, '.') + "] 2/2 a\\nb09.bmp\033[K");
  }
  EXPECT_EQ(pipe.Read(), "\r\033[K");
  EXPECT_EQ(out.str(), kLine);
  // Once cleared, a signal handler's clearing writes nothing more.
  ClearProgressLine();
  EXPECT_EQ(pipe.Read(), "");
}

TEST(ProgressLine, ClearingFromASignalHandlerErasesTheLineOnce) {
  const Pipe pipe;
  ProgressLine progress(pipe.writing());
  progress.Show("1/5 ECRAN01.bmp");
  ClearProgressLine();
  ClearProgressLine();
  EXPECT_EQ(pipe.Read(), "\r1/5 ECRAN01.bmp\033[K\r\033[K");
  progress.Clear();
  EXPECT_EQ(pipe.Read(), "");
}

// A pseudo-terminal whose size the test sets, as a terminal window's user
// does, and whose other side gathers what is written to it.
class Terminal {
 public:
  explicit Terminal(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    ::close(slave_);
    ::close(master_);
  }
  int fd() const { return slave_; }
  // The window resized; the size's change is signalled to this process.
  void Resize(unsigned short columns) const {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    EXPECT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
    ::raise(SIGWINCH);
  }
  std::string Read() const {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(master_, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    return text;
  }

 private:
  int master_ = -1, slave_ = -1;
};

// The width is read again when the terminal's size changes, and a line that
// the narrower terminal wraps is erased from its first row.
TEST(ProgressLine, AResizedTerminalGetsItsWidthAndLeavesNoRowOfTheLine) {
  const Terminal terminal(70);
  ProgressLine progress(terminal.fd());
  EXPECT_EQ(progress.columns(), 70);
  const std::string wide(40, '#'), narrow = "35/99 BIG3";
  progress.Show(wide);
  EXPECT_EQ(terminal.Read(), "\r" + wide + "\033[K");

  terminal.Resize(12);
  EXPECT_EQ(progress.columns(), 12);
  // 40 columns now take four rows: three up, then down to the screen's end.
  progress.Show(narrow);
  EXPECT_EQ(terminal.Read(), "\r\033[3A" + narrow + "\033[J");
  progress.Show(wide);
  EXPECT_EQ(terminal.Read(), "\r" + wide + "\033[K");
  ClearProgressLine();
  EXPECT_EQ(terminal.Read(), "\r\033[3A\033[J");

  progress.Show(wide);
  terminal.Resize(70);
  EXPECT_EQ(progress.columns(), 70);
  terminal.Resize(5);
  progress.Clear();  // 40 columns on 5: eight rows
  EXPECT_EQ(terminal.Read(), "\r" + wide + "\033[K\r\033[7A\033[J");
  terminal.Resize(70);
  progress.Show(narrow);
  progress.Clear();
  EXPECT_EQ(terminal.Read(), "\r" + narrow + "\033[K\r\033[K");
}

TEST(ProgressLine, TheTextFitsTheColumnsLessOne) {
  struct Case {
    int done, index, total;
    std::string name;
    int columns;
    std::string text;
  };
  const Case cases[] = {
      {0, 1, 5, "ECRAN01.bmp", 80, "[" + std::string(30, '.') + "] 1/5 ECRAN01.bmp"},
      {5, 5, 5, "ECRAN05.bmp", 80, "[" + std::string(30, '#') + "] 5/5 ECRAN05.bmp"},
      {2, 3, 4, "ECRAN05.bmp", 40, "[##########...........] 3/4 ECRAN05.bmp"},
      // Too narrow for the smallest bar: the counter and the name.
      {2, 3, 4, "ECRAN05.bmp", 28, "3/4 ECRAN05.bmp"},
      // The name is cut between two characters, wide ones counted as two.
      {0, 1, 2, "écran01-très-long.bmp", 16, "1/2 écran01-tr…"},
      {0, 1, 2, "画面画面01.bmp", 12, "1/2 画面画…"},
      {0, 12, 99, "ECRAN12.bmp", 6, "12/99"},
      {0, 12, 99, "ECRAN12.bmp", 4, "12/"},
      {0, 1, 1, "ECRAN01.bmp", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string text = ProgressText(c.done, c.index, c.total, c.name, c.columns);
    EXPECT_EQ(text, c.text) << c.columns;
    EXPECT_LT(DisplayWidth(text), std::max(c.columns, 1)) << text;
  }
}

}  // namespace
}  // namespace pivex::cli
