#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pivex::engine {
inline namespace series {

// The files of one folder, read once, to find a series file whatever the
// letter case of its name on disk (accented letters included).
class SeriesFolder {
 public:
  // samplePath: the sample's path, when it lies in this folder, names the
  // file that wins for its own number.
  explicit SeriesFolder(const std::string& folder, const std::string& samplePath = {});

  // The path of the file for the built path `path` (a name in this folder):
  // the sample's file when its name equals it ignoring case and it is a file;
  // else the exact name when it is a file; else the first name in byte order
  // that equals it ignoring case and is a file. A folder is no file.
  std::optional<std::string> Find(const std::string& path) const;

 private:
  std::string folder_;
  std::string sampleName_;                                        // empty: no sample in this folder
  std::map<std::string, std::vector<std::string>> byFoldedName_;  // names sorted in byte order
};

// The key two names share when they differ in letter case only.
std::string FoldCase(const std::string& name);

}  // namespace series
}  // namespace pivex::engine
