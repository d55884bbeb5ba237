#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/files/Descriptor.h"

namespace pivex::engine {
inline namespace files {

// Which files count as regular files, for every reader of the program: a
// name whose file is a regular file, links followed, with one exception. A
// symbolic link is followed only when the link itself belongs to the
// effective user, or when its folder is the user's own and no other user may
// write in it (no group or other write bit): in any other folder, the
// folder's owner or anyone it lets write could have planted the link (a
// sticky folder such as /tmp included), and would so lead the user's rights
// to a file of the user's into what the program writes. Any other link
// counts as no regular file.
//
// `path` is a name relative to the open folder `at`, or with AT_FDCWD a path
// as given, reached through the run's held work folder when it lies there
// (WorkFolder.h).

// The status of the regular file at `path`; nothing for a folder, a device, a
// named pipe, a broken or untrusted link or a name that is not there.
std::optional<struct stat> RegularFileStatus(const std::string& path, int at = AT_FDCWD);

bool IsRegularFile(const std::string& path, int at = AT_FDCWD);

// A regular file open for reading, and its status as it was opened.
struct RegularFile {
  Descriptor descriptor;
  struct stat status {};
};

// Opens the regular file at `path` for reading, closed on exec, in a way
// that never waits (a named pipe that turned up is not waited on) nor makes
// a terminal the controlling one; once it is known to be a regular file, its
// reads block as usual. Nothing when there is no regular file at `path` (as
// RegularFileStatus tells). A name that cannot be opened for another reason
// (no permission, a name too long) fails with
// "Impossible d'ouvrir le fichier %s" naming `path`.
std::optional<RegularFile> OpenRegularFile(const std::string& path, int at = AT_FDCWD);

// Reads up to `length` bytes at `offset` of the open file `fd` into `to`,
// retrying a read that a signal cut short; fewer only at the end of the file
// (a file that got shorter since it was opened ends there). A read that
// fails fails with "Erreur de lecture du flux".
std::size_t ReadAt(int fd, std::uint8_t* to, std::size_t length, std::uint64_t offset);

// ReadAt into several places in turn (rows of a picture), a few system calls
// for all of them; the places are used up as they are filled.
std::size_t ReadAt(int fd, std::span<iovec> places, std::uint64_t offset);

}  // namespace files
}  // namespace pivex::engine
