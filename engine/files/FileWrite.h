#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/base/ByteSink.h"
#include "engine/files/Descriptor.h"

namespace pivex::engine {
inline namespace files {

// What the writer takes the kernel and the file system to refuse, on top of
// what they do refuse: each switch makes the writer take the way it takes on
// a system that refuses that step, so that tests run every way on any
// machine. All off by default.
struct SaveRefusals {
  // Linking an open file by its descriptor (linkat with AT_EMPTY_PATH), which
  // kernels before 6.10 allow only with CAP_DAC_READ_SEARCH: the file is then
  // linked through its name under /proc/self/fd.
  bool descriptorLink = false;
  // Files without a name (O_TMPFILE), as on FUSE mounts and network shares:
  // the temporary file then has a hidden name from the start.
  bool unnamedFile = false;
  // Renaming without replacing (RENAME_NOREPLACE): the plain rename, once
  // the name was seen free.
  bool noReplaceRename = false;
};

// Sets what the writes that start afterwards take as refused; returns the
// setting before. For tests.
SaveRefusals SetSaveRefusals(const SaveRefusals& refusals);

// A file being created or replaced at `path`, never seen half written. The
// bytes go to a temporary file in the target's folder that has no name (where
// the file system allows it), so that a process that is killed or runs out of
// memory leaves nothing behind; Commit gives it the target's name, dropping
// the old file, which stays whole until then. Without Commit, nothing of it
// remains. A link of that name is replaced as a link; its target is never
// written through.
//
// An existing file of that name is replaced only where this process may
// write to it, as the kernel tells for the effective user, and, even for
// root, only when it has some write permission bit. A file of the effective
// user is replaced by one that keeps its permission bits and access list,
// and its group where the process may set it; a file of another user, and a
// new name, get a file of the effective user with the usual permissions of
// a created file (the umask's), as does a link replaced.
//
// Where the file system refuses files without a name, the temporary file
// has a hidden name in the folder (see TemporaryFiles.h), removed through the
// folder itself, so that a folder moved meanwhile does not keep it; only a
// process killed between its naming and Commit leaves it. The writer holds
// its lock on the temporary file from before it has a name (a file without
// one) or from the instant after (a named one) until it goes, so that a run
// beside it never takes it for an abandoned one.
//
// In the run's held work folder (WorkFolder.h) the file is written in that
// folder wherever it has moved.
//
// Failures: "Impossible de créer le fichier %s" (with `path`) when the file
// cannot be created or may not be replaced, or when its folder is gone or
// (unless it is the held work folder) has moved before Commit; "Erreur d'écriture dans le flux"
// when a write falls short (a full disk, the file-size limit).
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Appends bytes to the new file.
  void Write(std::span<const std::uint8_t> bytes);
  // Ends the writing ahead of Commit, which may come later on another
  // thread: a write that failed late (a network file system reports it as
  // a descriptor is closed) is met now, by the writer. No Write after it.
  // Until Commit, the open file keeps its file system from being remounted
  // read-only, as any file being written does.
  void Seal();
  // The new file takes the target's name. The file it replaces is let go
  // (its blocks freed, unless another name or process holds it) only with
  // this FileReplacement.
  void Commit();

 private:
  struct Target;
  Target Inspect() const;
  void KeepAttributes(const Target& target);
  bool LinkAs(const std::string& name);
  bool LockNamed(const std::string& name);
  void NameTemporary();
  bool PlaceWhereNoneIs();
  [[noreturn]] void CannotCreate() const;

  std::string path_;
  std::string folderPath_;
  std::string name_;  // the target's name in its folder
  SaveRefusals refusals_;
  Descriptor folder_;
  Descriptor file_;
  Descriptor replaced_;        // the file replaced, from the instant before its name went
  bool inHeldFolder_ = false;  // the folder is the run's held work folder
  bool sealed_ = false;        // written whole
  bool unnamed_ = false;       // the temporary file has no name yet
  std::string temporaryName_;  // its name in the folder, when it has one
};

// Creates or replaces the file at `path` with exactly `bytes`, as a
// FileReplacement does.
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

// Hands `produce` a sink that appends to `file`, gathering small chunks, as
// StreamFileReplacing does, and writes out what it gathered; no Commit.
void StreamInto(FileReplacement& file, const std::function<void(const ByteSink&)>& produce);

// WriteFileReplacing for a file too large to build whole in memory: `produce`
// hands the bytes to the sink in as many chunks as it likes (the sink buffers
// small ones). The sink fails with "Erreur d'écriture dans le flux" when a
// write falls short. Any failure thrown inside `produce`, its own or the
// sink's, ends the write with the target as it was and no temporary file
// left, and passes on unchanged.
void StreamFileReplacing(const std::string& path,
                         const std::function<void(const ByteSink&)>& produce);

}  // namespace files
}  // namespace pivex::engine
