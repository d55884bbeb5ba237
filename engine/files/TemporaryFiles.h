#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace pivex::engine {

// The hidden names of the temporary files the writer gives a name to:
// ".pivex-PID-START-XXXXXX", the writing process's id, the time it started
// (in clock ticks after the machine's start, as the kernel tells it) and six
// random letters or digits. The start time tells a process apart from a
// later one that got the same id.

// A fresh name of this process.
std::string TemporaryName();

// The writer's id and start time that `name` carries; nothing when it is no
// such name.
struct TemporaryWriter {
  pid_t pid = 0;
  unsigned long long start = 0;
};
std::optional<TemporaryWriter> WriterOf(const std::string& name);

// The start time of process `pid`, as the kernel tells it; nothing when the
// process does not exist or the kernel does not say.
std::optional<unsigned long long> ProcessStart(pid_t pid);

// Removes the temporary files in the open folder `folder` whose writer no
// longer runs: one left by a process that was killed between naming it and
// giving it its target's name. Files of running processes, files of other
// names and files that may not be removed stay; nothing fails.
void RemoveAbandonedTemporaries(int folder);
// The same for the folder at `folderPath` (empty: the root).
void RemoveAbandonedTemporaries(const std::string& folderPath);

}  // namespace pivex::engine
