#pragma once

#include <string>

namespace pivex::engine {
inline namespace files {

// The hidden names of the temporary files the writer gives a name to:
// ".pivex-" and twelve random letters or digits. Whether the writer of one
// still works does not rest on its process id, which another PID namespace
// (a container sharing the folder) does not see: each writer holds an open
// file description lock (a write lock on the whole file, F_OFD_SETLK) on
// its temporary file for as long as the file exists, which the kernel lets
// go with the writer's last descriptor, however the process ends.

// A fresh name.
std::string TemporaryName();

// Whether `name` is such a name.
bool IsTemporaryName(const std::string& name);

// What came of taking the writer's lock on a temporary file.
enum class WriterLock {
  kTaken,
  kHeldByAnother,  // a remover took it first: the file is about to go
  kUnsupported,    // the file system keeps no locks: no remover takes one
};

// Takes the writer's lock on the temporary file open for writing as `fd`.
WriterLock LockAsWriter(int fd);

// Removes the temporary files in the open folder `folder` whose writer has
// gone: one left by a process that was killed between naming it and giving
// it its target's name. A file is removed only when its lock can be taken,
// and only a regular file (a link or a folder of such a name stays, and a
// link is never followed); files whose lock is held, files of other names,
// files that cannot be opened or removed, and files on a file system
// without locks stay; nothing fails.
void RemoveAbandonedTemporaries(int folder);
// The same for the folder at `folderPath` (empty: the root).
void RemoveAbandonedTemporaries(const std::string& folderPath);

}  // namespace files
}  // namespace pivex::engine
