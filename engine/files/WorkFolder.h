#pragma once

#include <string>

#include "engine/files/Descriptor.h"

namespace pivex::engine {
inline namespace files {

// The folder a run works in, opened once when the run starts. While it is
// held, every existence test, read, write, link and rename of a file under
// the folder's path (as the run spells it) is made through this descriptor:
// a folder moved during the run keeps the whole run, in its new place, and
// one removed fails it, instead of the run going on in whatever now has the
// old path. Holding the same path again, inside a hold, keeps the first
// descriptor; holds of one process are of one folder at a time.
class HeldWorkFolder {
 public:
  // `folder`: the folder's path as the run spells it ("" for the root).
  // `openedAs`: the same folder as a path from the current folder to open
  // it by, when that is shorter (a relative sample's folder, under a folder
  // whose full path is longer than a path may be); empty: `folder`.
  explicit HeldWorkFolder(const std::string& folder, const std::string& openedAs = {});
  HeldWorkFolder(const HeldWorkFolder&) = delete;
  HeldWorkFolder& operator=(const HeldWorkFolder&) = delete;
  ~HeldWorkFolder();

  // Fails with "Impossible d'ouvrir le fichier %s" (`path`, the file the
  // run is about to look for, which the failure is about) when the folder
  // was removed since it was opened.
  void CheckStillThere(const std::string& path) const;

 private:
  bool counted_ = false;  // this hold counts among the folder's holds
};

// Where the file at `path` is reached: through the held folder, the
// descriptor and the file's name in it; else AT_FDCWD and the path itself.
struct FileLocation {
  int folder;
  std::string name;
  bool held;  // in the held folder
};
FileLocation Locate(const std::string& path);

}  // namespace files
}  // namespace pivex::engine
