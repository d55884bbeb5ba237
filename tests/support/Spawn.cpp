/*
 * Runs a program as a child process, waits for it and hands back its output and how it ended.
 * Output streams normally go to files in a scratch folder, read once the child is gone, so no pipe
 * can fill up and stall it. Standard error may go to a pseudo-terminal instead, which has to be
 * emptied while the child still runs. The environment and the file actions are prepared before the
 * spawn, and failures to set up, start or wait are thrown as std::runtime_error.
 */
#include "tests/support/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace pivex::testsupport {

namespace {

std::string NameOf(const std::string& variable) {
  // Without a '=' find gives npos and the whole text is the name, so bare names and full entries
  // both work.
  return variable.substr(0, variable.find('='));
}

// The environment less `unset` and the names of `set`, then `set`.
std::vector<std::string> Environment(const SpawnOptions& options) {
  // Names about to be set are dropped as well, so the child doesn't get two entries for one: with
  // LANG=de inherited and LANG=C in `set`, only LANG=C is passed on.
  std::vector<std::string> names = options.unset;
  for (const std::string& variable : options.set) names.push_back(NameOf(variable));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    bool keep = true;
    for (const std::string& name : names) keep = keep && NameOf(variable) != name;
    if (keep) environment.push_back(variable);
  }
  environment.insert(environment.end(), options.set.begin(), options.set.end());
  return environment;
}

// All that the pseudo-terminal's other side holds now.
void Drain(int master, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // nothing more now (EAGAIN), or the last writer is gone (EIO)
    }
  }
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const SpawnOptions& options) {
  const testsupport::ScratchFolder capture;
  const std::string outPath = capture / "out", errPath = capture / "err";

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // envp points into these strings, so the vector must stay alive and unchanged until the spawn.
  std::vector<std::string> environment = Environment(options);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int master = -1, slave = -1;
  if (options.terminalColumns >= 0) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(options.terminalColumns);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty");
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
  }

  // The child carries these out in the order they are added, before it executes the program.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!options.output) {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  } else if (options.output->empty()) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, options.output->c_str(), O_WRONLY, 0);
  }
  if (slave >= 0) {
    // The slave becomes descriptor 2 first; only then can the child drop its original number.
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, slave);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  // Added after the opens, so a relative `output` is resolved in the caller's folder, but a
  // relative `program` in the new one.
  if (options.folderDescriptor >= 0) {
    posix_spawn_file_actions_addfchdir_np(&actions, options.folderDescriptor);
  } else if (!options.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  }
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy; were this one kept open, the master would never report that the
  // last writer is gone.
  if (slave >= 0) ::close(slave);
  if (spawned != 0) {
    if (master >= 0) ::close(master);
    throw std::runtime_error("posix_spawn " + program);
  }

  ProgramRun run;
  int status = 0;
  for (;;) {
    if (master >= 0) {
      pollfd ready{master, POLLIN, 0};
      ::poll(&ready, 1, 20);
      Drain(master, run.err);
    }
    // With a terminal the wait must not block, or a child writing more than the terminal buffers
    // would wait for a reader forever; poll paces the loop at up to 20 ms a turn.
    const pid_t ended = ::waitpid(pid, &status, master >= 0 ? WNOHANG : 0);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) throw std::runtime_error("waitpid");
  }
  if (master >= 0) {
    // The child may have written between the last drain and its end.
    Drain(master, run.err);
    ::close(master);
  } else {
    run.err = testsupport::ReadText(errPath);
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (!options.output) run.out = testsupport::ReadText(outPath);
  return run;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::vector<std::string>& unset) {
  // The values follow the order of the fields in SpawnOptions; those left out keep their defaults,
  // so output is captured.
  return RunProgram(program, args, SpawnOptions{folder, unset, {}, -1});
}

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty entry in PATH means the current folder: "/bin::/usr/bin" tries /bin, then ".", then
    // /usr/bin.
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace pivex::testsupport
