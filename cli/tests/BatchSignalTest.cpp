// pivex-batch as a process among others: stopped by signals in the middle of
// its writes, printing to a reader that goes away, and run by a second user
// of the machine on files that user may not write.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/FileWrite.h"
#include "engine/files/TemporaryFiles.h"
#include "tests/support/FuseMount.h"
#include "tests/support/MarkedPicture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Spawn.h"

extern char** environ;

namespace pivex::cli {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::ReadText;
using testsupport::ScratchFolder;
using testsupport::WriteBytes;

// A 24-bit picture framed by four markers 10 pixels in from its corners,
// busy enough to take its time in the JPEG encoder.
std::vector<std::uint8_t> Screenshot(std::int32_t w, std::int32_t h, int seed) {
  return testsupport::MarkedBmp(w, h,
                                [seed](std::int32_t x, std::int32_t y) {
                                  return static_cast<std::uint32_t>(
                                      (40 + (x * 7 + y + seed) % 100) << 16 |
                                      (40 + (y * 13 + x * x) % 100) << 8 | (40 + (x ^ y) % 100));
                                },
                                {{10, 10, 0x0000FF},
                                 {w - 10, 10, 0x00FF00},
                                 {10, h - 10, 0xFF0000},
                                 {w - 10, h - 10, 0xFF00FF}});
}

// The corner options for a picture made by Screenshot, then the sample.
std::vector<std::string> Arguments(std::int32_t w, std::int32_t h, const std::string& sample) {
  const auto at = [](std::int32_t x, std::int32_t y) {
    return std::to_string(x) + "," + std::to_string(y);
  };
  return {"--hg", at(10, 10),         "--hd", at(w - 10, 10), "--bg", at(10, h - 10),
          "--bd", at(w - 10, h - 10), sample};
}

std::string Number(int n) {
  const char digits[] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
  return digits;
}

// Starts `argv` (no shell) with standard input from /dev/null and standard
// output and error on the descriptors given.
pid_t Start(const std::vector<std::string>& argv, int out, int err) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A program's end, and what it printed into files.
struct Ended {
  int status = 0;
  std::string out, err;
  bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool Signalled(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

// Whether the process has a handler of its own for `signal` (the SigCgt
// mask of /proc/PID/status); false once it has ended.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigCgt:")) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    return ((caught >> (signal - 1)) & 1U) != 0;
  }
  return false;
}

// Whether the process ignores `signal` (the SigIgn mask of
// /proc/PID/status).
bool Ignores(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigIgn:")) continue;
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    return ((ignored >> (signal - 1)) & 1U) != 0;
  }
  return false;
}

// Runs `argv` to its end.
Ended RunTo(const std::vector<std::string>& argv) {
  const ScratchFolder capture;
  const std::string outPath = capture / "out", errPath = capture / "err";
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = Start(argv, out, err);
  close(out);
  close(err);
  Ended ended;
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return ended;
  }
  ended.status = WaitFor(pid);
  ended.out = ReadText(outPath);
  ended.err = ReadText(errPath);
  return ended;
}

// The bytes waiting in a pipe, from its reading end.
int Waiting(int readEnd) {
  int bytes = 0;
  return ioctl(readEnd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// The state of a held run that a test waits for before it sends a signal:
// given the program and the reading end of its standard output, whether it
// is reached.
using Reached = std::function<bool(pid_t pid, int readEnd)>;

// How a held run's pipe is read: once the signal is sent (the run goes on
// to its end), or only once the run has ended without it; standard error on
// a file of its own, or on the same pipe (2>&1).
struct Holding {
  bool readOnlyAfterEnd = false;
  bool errorOnPipe = false;
};

// Runs `argv` with its standard output held: a pipe of one page, filled so
// that only `letThrough` bytes still fit, so that the program waits in the
// write of its next line until the pipe is read. The signal (if not 0) is
// sent once the run is seen in the state `reached`, which may do more to
// the run itself; the pipe is read only then, to its
// end, or only after the run has ended. What the run printed is what came
// after the filling.
Ended RunHeld(const std::vector<std::string>& argv, std::size_t letThrough, int signal,
              const Reached& reached, const Holding& holding = {}) {
  Ended ended;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return ended;
  }
  const int capacity = fcntl(ends[1], F_SETPIPE_SZ, 4096);
  const std::size_t filling = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
  if (filling <= letThrough) {
    ADD_FAILURE() << "a pipe of " << capacity << " bytes holds no " << letThrough;
    close(ends[0]);
    close(ends[1]);
    return ended;
  }
  const std::string filler(filling - letThrough, '#');
  EXPECT_EQ(write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  const ScratchFolder capture;
  const std::string errPath = capture / "err";
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = Start(argv, ends[1], holding.errorOnPipe ? ends[1] : err);
  close(ends[1]);
  close(err);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    close(ends[0]);
    return ended;
  }
  // Watches the run until the state comes or the program ends; the program
  // cannot end unseen, since it stays a zombie until waited for. A state
  // that never comes is a failure, not a wait without end.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  bool waited = false;
  for (;;) {
    if (reached(pid, ends[0])) {
      if (signal != 0) kill(pid, signal);
      break;
    }
    if (waitpid(pid, &ended.status, WNOHANG) == pid) {
      waited = true;
      break;
    }
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "the state waited for never came";
      kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // The run must end with its pipe still full, at once; it is killed
  // should it not have ended a minute after the signal.
  const auto endBy = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (holding.readOnlyAfterEnd && !waited) {
    if (waitpid(pid, &ended.status, WNOHANG) == pid) {
      waited = true;
    } else if (std::chrono::steady_clock::now() > endBy) {
      ADD_FAILURE() << "the run did not end while its output was held";
      kill(pid, SIGKILL);
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  std::string out;
  char chunk[4096];
  for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) != 0;) {
    if (got > 0)
      out.append(chunk, static_cast<std::size_t>(got));
    else if (errno != EINTR)
      break;
  }
  close(ends[0]);
  if (!waited) ended.status = WaitFor(pid);
  EXPECT_TRUE(out.starts_with(filler));
  ended.out = out.substr(std::min(out.size(), filler.size()));
  ended.err = ReadText(errPath);
  return ended;
}

std::string SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// Real signals at each state of a run of large pictures: every run that a
// signal stops ends by that signal, with its message, and leaves only whole
// crop files, byte for byte those of an uninterrupted run; a BMP file
// without its JPEG file is named.
TEST(BatchSignals, AnInterruptedRunLeavesOnlyWholeFilesAndSaysSo) {
  constexpr int kPictures = 3;
  // Pictures that take some time to write, the sanitizers slowing everything.
#ifdef __SANITIZE_ADDRESS__
  constexpr std::int32_t kWidth = 1200, kHeight = 900;
#else
  constexpr std::int32_t kWidth = 1600, kHeight = 1200;
#endif
  ScratchFolder folder;
  std::set<std::string> pictures;
  for (int n = 1; n <= kPictures; ++n) {
    WriteBytes(folder / ("ECRAN" + Number(n) + ".bmp"), Screenshot(kWidth, kHeight, n));
    pictures.insert("ECRAN" + Number(n) + ".bmp");
  }
  std::vector<std::string> argv = {PIVEX_BATCH};
  for (const std::string& arg : Arguments(kWidth, kHeight, folder / "ECRAN01.bmp"))
    argv.push_back(arg);

  // A run left to its end: its files.
  const Ended whole = RunTo(argv);
  ASSERT_TRUE(whole.Exited(0)) << whole.err;
  std::map<std::string, std::vector<std::uint8_t>> reference;
  for (const std::string& name : folder.Names())
    if (name.starts_with("Rg")) reference[name] = ReadBytes(folder / name);
  ASSERT_EQ(reference.size(), 2u * kPictures);

  // The bytes of the first lines of a run.
  std::vector<std::size_t> linesBytes = {0};
  for (std::size_t from = 0, end; (end = whole.out.find('\n', from)) != std::string::npos;
       from = end + 1)
    linesBytes.push_back(end + 1);
  ASSERT_EQ(linesBytes.size(), kPictures + 1u) << whole.out;

  // The states the signal is sent in, in the order a run reaches them: the
  // handlers installed, then a picture's BMP file in place (its JPEG file
  // not yet, maybe), then its line printed (both its files written). Each
  // with every signal. The run is held at the line after the state, so that
  // however busy the machine, the signal comes before it goes further.
  struct Moment {
    const char* name;
    int picture;  // whose file or line is waited for; 0 for the handlers
    bool line;
  };
  const Moment moments[] = {
      {"handlers installed", 0, false}, {"BMP file 1", 1, false}, {"line 1", 1, true},
      {"BMP file 2", 2, false},         {"line 2", 2, true},      {"BMP file 3", 3, false}};
  for (const Moment& moment : moments) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(testing::Message() << SignalName(signal) << " at " << moment.name);
      for (const auto& [name, bytes] : reference) fs::remove(folder / name);
      const std::string waitedBmp = folder / ("RgECRAN" + Number(moment.picture) + ".bmp");
      // The lines before the state's picture, and its own for a line.
      const std::size_t letThrough =
          moment.picture == 0 ? 0 : linesBytes[moment.picture - (moment.line ? 0 : 1)];
      const Ended ended = RunHeld(argv, letThrough, signal, [&](pid_t pid, int readEnd) {
        if (!Catches(pid, signal)) return false;
        if (moment.picture == 0) return true;
        if (!moment.line) return fs::exists(waitedBmp);
        return Waiting(readEnd) == fcntl(readEnd, F_GETPIPE_SZ);
      });

      std::set<int> complete;
      std::string bmpAlone;
      for (const std::string& name : folder.Names()) {
        if (pictures.contains(name)) continue;
        ASSERT_TRUE(reference.contains(name)) << "left behind: " << name;
        EXPECT_EQ(ReadBytes(folder / name), reference[name]) << name;
      }
      for (int n = 1; n <= kPictures; ++n) {
        const std::string base = folder / ("RgECRAN" + Number(n));
        const bool bmp = fs::exists(base + ".bmp"), jpg = fs::exists(base + ".jpg");
        EXPECT_FALSE(jpg && !bmp) << n;
        if (bmp && jpg) complete.insert(n);
        if (bmp && !jpg) {
          EXPECT_EQ(bmpAlone, "") << "two BMP files without their JPEG files";
          bmpAlone = base;
        }
      }
      // Every picture before the one waited for is done, and the picture
      // waited for has its BMP file.
      for (int n = 1; n < moment.picture; ++n) EXPECT_TRUE(complete.contains(n)) << n;
      EXPECT_TRUE(moment.picture == 0 || fs::exists(waitedBmp));
      EXPECT_TRUE(ended.Signalled(signal)) << ended.status << " " << ended.err;
      const std::string expected =
          "Interrompu par " + SignalName(signal) +
          (bmpAlone.empty()
               ? std::string()
               : " : le fichier " + bmpAlone + ".bmp est écrit, mais pas " + bmpAlone + ".jpg") +
          ".\n";
      EXPECT_TRUE(ended.err.ends_with(expected)) << ended.err << "\nexpected: " << expected;
      EXPECT_EQ(ended.err.find('\n'), ended.err.size() - 1) << ended.err;
      // One line for each picture whose files are both written, but for
      // the last one's when the signal came while its line waited for room
      // in the full pipe: a stopped run does not wait for its reader.
      const auto lines =
          static_cast<std::size_t>(std::count(ended.out.begin(), ended.out.end(), '\n'));
      EXPECT_TRUE(lines == complete.size() || lines + 1 == complete.size())
          << lines << " lines for " << complete.size() << " pictures:\n"
          << ended.out;
    }
  }
}

// A signal while the run waits for room in a full pipe whose reader stays
// and does not read: the run ends by the signal at once, without printing
// the line it waited with, leaving the files of the pictures before whole
// and no temporary file. With standard error on the same pipe, the message
// has no room either and is left out.
TEST(BatchSignals, ARunWaitingForAReaderThatDoesNotReadEndsByTheSignal) {
  constexpr std::int32_t kWidth = 400, kHeight = 300;
  ScratchFolder folder;
  for (int n = 1; n <= 2; ++n)
    WriteBytes(folder / ("ECRAN" + Number(n) + ".bmp"), Screenshot(kWidth, kHeight, n));
  std::vector<std::string> argv = {PIVEX_BATCH};
  for (const std::string& arg : Arguments(kWidth, kHeight, folder / "ECRAN01.bmp"))
    argv.push_back(arg);
  const Ended whole = RunTo(argv);
  ASSERT_TRUE(whole.Exited(0)) << whole.err;
  const std::vector<std::uint8_t> bmp = ReadBytes(folder / "RgECRAN01.bmp");
  const std::vector<std::uint8_t> jpg = ReadBytes(folder / "RgECRAN01.jpg");

  for (const bool errorOnPipe : {false, true}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(testing::Message()
                   << SignalName(signal) << (errorOnPipe ? ", errors on the pipe" : ""));
      for (const char* name : {"RgECRAN01.bmp", "RgECRAN01.jpg", "RgECRAN02.bmp", "RgECRAN02.jpg"})
        fs::remove(folder / name);
      // The pipe full: the first line waits. The signal comes once both files
      // of the first picture are in place, the line due.
      const Ended ended =
          RunHeld(argv, 0, signal,
                  [&](pid_t pid, int) {
                    return Catches(pid, signal) && fs::exists(folder / "RgECRAN01.jpg");
                  },
                  {.readOnlyAfterEnd = true, .errorOnPipe = errorOnPipe});
      EXPECT_TRUE(ended.Signalled(signal)) << ended.status << " " << ended.err;
      EXPECT_EQ(ended.out, "");
      EXPECT_EQ(folder.Names(), (std::set<std::string>{"ECRAN01.bmp", "ECRAN02.bmp",
                                                       "RgECRAN01.bmp", "RgECRAN01.jpg"}));
      EXPECT_EQ(ReadBytes(folder / "RgECRAN01.bmp"), bmp);
      EXPECT_EQ(ReadBytes(folder / "RgECRAN01.jpg"), jpg);
      EXPECT_EQ(ended.err,
                errorOnPipe ? "" : "ECRAN01.bmp : Interrompu par " + SignalName(signal) + ".\n");
    }
  }
}

// A signal ignored when the program starts (nohup, a shell's "&" for
// SIGINT) stays ignored: sent to the run held at its first line, it changes
// nothing, and the run ends by the next signal, which it catches.
TEST(BatchSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  constexpr std::int32_t kWidth = 200, kHeight = 150;
  ScratchFolder folder;
  WriteBytes(folder / "ECRAN01.bmp", Screenshot(kWidth, kHeight, 1));
  std::vector<std::string> argv = {PIVEX_BATCH};
  for (const std::string& arg : Arguments(kWidth, kHeight, folder / "ECRAN01.bmp"))
    argv.push_back(arg);
  struct Case {
    int ignored, then;
  };
  for (const Case c : {Case{SIGINT, SIGTERM}, Case{SIGHUP, SIGINT}}) {
    SCOPED_TRACE(SignalName(c.ignored) + " ignored");
    // Ignored here, so in the program started: posix_spawn keeps it so.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(c.ignored, &ignore, &before), 0);
    const Ended ended = RunHeld(argv, 0, c.then,
                                [&](pid_t pid, int) {
                                  // The handlers installed, the ignored signal left ignored.
                                  if (!Catches(pid, c.then)) return false;
                                  EXPECT_TRUE(Ignores(pid, c.ignored));
                                  EXPECT_FALSE(Catches(pid, c.ignored));
                                  kill(pid, c.ignored);
                                  return true;
                                },
                                {.readOnlyAfterEnd = true});
    sigaction(c.ignored, &before, nullptr);
    EXPECT_TRUE(ended.Signalled(c.then)) << ended.status << " " << ended.err;
    EXPECT_TRUE(ended.err.ends_with("Interrompu par " + SignalName(c.then) + ".\n")) << ended.err;
  }
}

// The folder removed during the run as rm -rf removes it, its pictures
// first, then the folder itself, while the run waits to print the line of
// its second picture: the run ends at the next number with the removed
// folder's message, about the picture it looked for, and fails.
TEST(BatchRemovedFolder, AFolderRemovedDuringTheRunEndsItWithItsMessage) {
  constexpr std::int32_t kWidth = 200, kHeight = 150;
  const ScratchFolder scratch;
  const std::string work = scratch / "travail";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  for (int n = 1; n <= 5; ++n)
    WriteBytes(work + "/ECRAN" + Number(n) + ".bmp", Screenshot(kWidth, kHeight, n));
  std::vector<std::string> argv = {PIVEX_BATCH};
  for (const std::string& arg : Arguments(kWidth, kHeight, work + "/ECRAN01.bmp"))
    argv.push_back(arg);
  const std::optional<std::string> rm = testsupport::FindProgram("rm");
  ASSERT_TRUE(rm);
  // The first line's bytes, as a run prints it.
  const Ended whole = RunTo(argv);
  ASSERT_TRUE(whole.Exited(0)) << whole.err;
  const std::size_t firstLine = whole.out.find('\n') + 1;
  for (const std::string& name : ScratchFolder::Names(work))
    if (name.starts_with("Rg")) fs::remove(work + "/" + name);

  const Ended ended = RunHeld(argv, firstLine, 0, [&](pid_t, int readEnd) {
    // The first line printed, the second picture's files in place: the run
    // waits with the second line. The folder goes meanwhile.
    if (Waiting(readEnd) != fcntl(readEnd, F_GETPIPE_SZ) || !fs::exists(work + "/RgECRAN02.jpg"))
      return false;
    const testsupport::ProgramRun removed = testsupport::RunProgram(*rm, {"-rf", work});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(fs::exists(work));
    return true;
  });
  EXPECT_TRUE(ended.Exited(1)) << ended.status << " " << ended.err;
  EXPECT_EQ(ended.err, "ECRAN03.bmp : Impossible d'ouvrir le fichier " + work + "/ECRAN03.bmp.\n");
  EXPECT_EQ(std::count(ended.out.begin(), ended.out.end(), '\n'), 2) << ended.out;
}

// pivex-batch … | head -1: the printing stops, the run does not, and the exit
// status is the run's.
TEST(BatchPipe, TheRunGoesOnWhenItsReaderGoesAway) {
  constexpr std::int32_t kWidth = 600, kHeight = 400;
  for (const bool failing : {false, true}) {
    for (const bool readFirstLine : {false, true}) {
      SCOPED_TRACE(testing::Message() << (failing ? "a picture fails" : "all pictures") << ", "
                                      << (readFirstLine ? "first line read" : "no reader"));
      ScratchFolder folder;
      for (int n = 1; n <= 12; ++n)
        WriteBytes(folder / ("ECRAN" + Number(n) + ".bmp"), Screenshot(kWidth, kHeight, n));
      if (failing) testsupport::WriteText(folder / "ECRAN09.bmp", "pas une image\n");
      std::vector<std::string> argv = {PIVEX_BATCH};
      for (const std::string& arg : Arguments(kWidth, kHeight, folder / "ECRAN01.bmp"))
        argv.push_back(arg);

      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      const ScratchFolder capture;
      const int err = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (!readFirstLine) close(ends[0]);
      const pid_t pid = Start(argv, ends[1], err);
      close(ends[1]);
      close(err);
      ASSERT_GT(pid, 0);
      std::string firstLine;
      if (readFirstLine) {
        char c = 0;
        while (read(ends[0], &c, 1) == 1 && c != '\n') firstLine += c;
        close(ends[0]);
      }
      const int status = WaitFor(pid);
      const std::string errText = ReadText(capture / "err");

      const int written = failing ? 8 : 12;
      EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), failing ? 1 : 0) << errText;
      EXPECT_EQ(errText.ends_with("Image bitmap incorrecte.\n"), failing) << errText;
      if (readFirstLine) {
        EXPECT_TRUE(firstLine.starts_with(folder / "ECRAN01.bmp : rectangle")) << firstLine;
      }
      int crops = 0;
      for (const std::string& name : folder.Names()) crops += name.starts_with("RgECRAN");
      EXPECT_EQ(crops, 2 * written);
    }
  }
}

// pivex-batch --help | head -1, with the reader gone before the text is
// written: the help was asked and given to whoever wanted it, no failure.
TEST(BatchPipe, HelpAndVersionToAReaderThatWentAwayAreNoFailure) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);
    const ScratchFolder capture;
    const int err = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t pid = Start({PIVEX_BATCH, option}, ends[1], err);
    close(ends[1]);
    close(err);
    ASSERT_GT(pid, 0);
    const int status = WaitFor(pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(capture / "err"), "");
  }
}

// The user nobody runs pivex-batch in a folder open to everyone, where root's
// crop files of an earlier run lie: a file nobody may not write is left as it
// is and named; one nobody may write is replaced.
TEST(BatchAsNobody, CropFilesTheUserMayNotWriteAreNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "running as the user nobody needs root";
  const char* setpriv = "/usr/bin/setpriv";
  if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "no " << setpriv;
  ScratchFolder scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  // The program where nobody may run it, whatever folder it was built in.
  const std::string program = scratch / "pivex-batch";
  fs::copy_file(PIVEX_BATCH, program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const std::string work = scratch / "travail";
  ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
  ASSERT_EQ(chmod(work.c_str(), 0777), 0);
  WriteBytes(work + "/P01.bmp", Screenshot(60, 40, 1));
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  const std::string bmp = work + "/RgP01.bmp", jpg = work + "/RgP01.jpg";
  WriteBytes(bmp, old);
  WriteBytes(jpg, old);
  ASSERT_EQ(chmod(bmp.c_str(), 0644), 0);
  ASSERT_EQ(chmod(jpg.c_str(), 0644), 0);

  std::vector<std::string> argv = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                   program};
  for (const std::string& arg : Arguments(60, 40, work + "/P01.bmp")) argv.push_back(arg);
  const Ended refused = RunTo(argv);
  EXPECT_TRUE(refused.Exited(1)) << refused.status << " " << refused.err;
  EXPECT_TRUE(refused.err.ends_with("Impossible de créer le fichier " + bmp + ".\n"))
      << refused.err;
  EXPECT_EQ(ReadBytes(bmp), old);
  EXPECT_EQ(ReadBytes(jpg), old);

  // The BMP file made writable for all: it is replaced, by a file of
  // nobody's with the mode nobody's umask gives (root keeps no hold on it),
  // and the JPEG file beside it, still root's alone, stops the run.
  ASSERT_EQ(chmod(bmp.c_str(), 0666), 0);
  const Ended half = RunTo(argv);
  EXPECT_TRUE(half.Exited(1)) << half.status << " " << half.err;
  EXPECT_TRUE(half.err.ends_with("Impossible de créer le fichier " + jpg + ".\n")) << half.err;
  EXPECT_GT(ReadBytes(bmp).size(), 54u);
  EXPECT_EQ(ReadBytes(jpg), old);
  struct stat status {};
  ASSERT_EQ(stat(bmp.c_str(), &status), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(ScratchFolder::Names(work),
            (std::set<std::string>{"P01.bmp", "RgP01.bmp", "RgP01.jpg"}));
}

// A run in another PID namespace (as in a container sharing the folder)
// beside a writer at work in the same folder, whose temporary file has a
// name (as on a FUSE mount, where every file has one): the run, which
// starts by removing what writers that ended left, leaves the writer's
// file alone, whatever its process id means there. In a scratch folder,
// the named way forced, and on a real FUSE mount where one can be made.
TEST(BatchBeside, ARunInAnotherPidNamespaceLeavesAWritersTemporaryFile) {
  const std::optional<std::string> unshare = testsupport::FindProgram("unshare");
  if (!unshare) GTEST_SKIP() << "no unshare (util-linux)";
  const testsupport::ProgramRun tried =
      testsupport::RunProgram(*unshare, {"--pid", "--fork", "true"});
  if (tried.exitCode != 0) GTEST_SKIP() << "no PID namespace may be made here: " << tried.err;
  struct Restore {
    engine::SaveRefusals before;
    ~Restore() { engine::SetSaveRefusals(before); }
  } const restore{engine::SetSaveRefusals({.unnamedFile = true})};

  for (const bool onFuse : {false, true}) {
    SCOPED_TRACE(onFuse ? "on a FUSE mount" : "in a scratch folder");
    ScratchFolder scratch;
    fs::create_directory(scratch / "under");
    fs::create_directory(scratch / "mounted");
    std::optional<testsupport::FuseMount> mount;
    if (onFuse) {
      mount.emplace(scratch / "under", scratch / "mounted");
      if (!mount->why().empty()) {
        std::cout << "[  SKIPPED ] the FUSE case: " << mount->why() << "\n";
        continue;
      }
    }
    const std::string work = onFuse ? scratch / "mounted" : scratch / "under";
    WriteBytes(work + "/ECRAN01.bmp", Screenshot(60, 40, 1));
    {
      engine::FileReplacement writer(work + "/Pivex.rtf");
      writer.Write(std::vector<std::uint8_t>(1000, 'r'));
      std::set<std::string> temporary;
      for (const std::string& name : ScratchFolder::Names(work))
        if (engine::IsTemporaryName(name)) temporary.insert(name);
      ASSERT_EQ(temporary.size(), 1u) << "the writer's file has no name";

      std::vector<std::string> argv = {*unshare, "--pid", "--fork", PIVEX_BATCH};
      for (const std::string& arg : Arguments(60, 40, work + "/ECRAN01.bmp")) argv.push_back(arg);
      const Ended run = RunTo(argv);
      EXPECT_TRUE(run.Exited(0)) << run.status << " " << run.err;
      for (const std::string& name : temporary)
        EXPECT_TRUE(ScratchFolder::Names(work).contains(name)) << name << " went";
      EXPECT_NO_THROW(writer.Commit());
    }
    EXPECT_EQ(ScratchFolder::Names(work), (std::set<std::string>{"ECRAN01.bmp", "RgECRAN01.bmp",
                                                                 "RgECRAN01.jpg", "Pivex.rtf"}));
    EXPECT_EQ(ReadBytes(work + "/Pivex.rtf").size(), 1000u);
  }
}

}  // namespace
}  // namespace pivex::cli
