#pragma once

#include <string>
#include <string_view>

// The names of a series: prefix, patterns, number text, numbered names and the
// work directory. Texts are UTF-8 as the system gives file names.
namespace pivex::engine {
inline namespace series {

// A series runs from number 1 to number 99.
inline constexpr int kFirstSeriesNumber = 1;
inline constexpr int kLastSeriesNumber = 99;

// What a series run works from: the work directory and the texts of the read
// and write patterns; and the sample's path, whose own file is the one taken
// for its number when several names in the folder differ from the read name
// in letter case only (empty: no sample to prefer).
struct SeriesNames {
  std::string workDirectory;
  std::string readPattern;
  std::string writePattern;
  std::string samplePath = {};
};

// The names of the series of a sample: its folder, and the patterns of the
// prefix of its file name, with the extension of the sample's format
// (FormatOfName) in capitals: PNG for a sample whose name ends in ".png" in
// any letter case, BMP otherwise.
SeriesNames SeriesNamesOf(const std::string& samplePath);

// The leading characters of a file name up to, not including, the first
// decimal digit "0" to "9" (the whole name when it holds none).
std::string Prefix(std::string_view fileName);

// Capitals, character by character, accented letters included (é becomes É),
// where a character and its capital both exist in Windows-1252; any other
// character (ß, µ, ı, α) stays as it is.
std::string UpperCase(std::string_view text);

// "ECRANxx.BMP" and "RgECRANxx.BMP" for the prefix "ecran"; with the
// extension "PNG", "ECRANxx.PNG" and "RgECRANxx.PNG".
std::string ReadPattern(std::string_view prefix, std::string_view extension = "BMP");
std::string WritePattern(std::string_view prefix, std::string_view extension = "BMP");

// The extension the pictures of a series are looked for with, from its read
// pattern: its format's (FormatOfName), ".png" for a pattern ending in
// ".PNG", ".bmp" otherwise.
std::string PictureExtension(std::string_view readPattern);

// "01" to "09", then "10" to "99".
std::string NumberText(int number);

// The work directory, "/", the pattern less its last six characters, the
// number text and the extension, joined as they stand.
std::string NumberedName(std::string_view workDirectory, std::string_view pattern, int number,
                         std::string_view extension);

// All that follows the last "/".
std::string FileNamePart(std::string_view path);

// The folder of a path: up to and including its last "/", less that "/"
// unless it is the root's.
std::string WorkDirectoryOf(std::string_view path);

}  // namespace series
}  // namespace pivex::engine
