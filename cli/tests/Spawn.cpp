/*
 * Runs a program to its end without a shell and returns its exit code with what it printed. Output
 * goes to files in a scratch folder instead of pipes, so a child that prints a lot cannot block
 * while the parent waits; they are read once it has ended.
 */
#include "cli/tests/Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "engine/tests/ScratchFolder.h"

extern char** environ;

namespace pivex::cli::test {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::vector<std::string>& unset) {
  const engine::filetest::ScratchFolder capture;
  const std::string outPath = capture / "out", errPath = capture / "err";

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    bool keep = true;
    // The "=" makes the whole name match: unsetting LANG drops "LANG=C" but keeps "LANGUAGE=fr".
    for (const std::string& name : unset) keep = keep && !variable.starts_with(name + "=");
    if (keep) envp.push_back(*entry);
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Actions run in order in the child, before the exec: the capture files are already open, but a
  // relative program path is looked up from this folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("posix_spawn " + program);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProgramRun run;
  // A child ended by a signal gives -1, outside the 0 to 255 of real exit codes.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = engine::filetest::ReadText(outPath);
  run.err = engine::filetest::ReadText(errPath);
  return run;
}

}  // namespace pivex::cli::test
