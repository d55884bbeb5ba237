#include "engine/series/SeriesNaming.h"

#include <cstdint>

#include "engine/base/Utf8.h"
#include "engine/formats/PictureFile.h"

namespace pivex::engine {
inline namespace series {

namespace {

// The capital of a character where both lie in the Windows-1252 code page:
// a to z, the Latin-1 letters à to þ (but ÷), ÿ, š, œ and ž. Any other
// character, such as ß, µ, ı or α, has no capital there and stays itself.
char32_t Capital(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0x161 || c == 0x153 || c == 0x17E) return c - 1;
  return c;
}

}  // namespace

std::string Prefix(std::string_view fileName) {
  std::string prefix;
  for (const char c : fileName) {
    if (static_cast<unsigned char>(c - '0') < 10) break;
    prefix += c;
  }
  return prefix;
}

std::string UpperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char ch = DecodeUtf8At(text, i);
    if (ch.length == 0) {
      // A byte that is no character stays as it is: nothing of a name is lost.
      out += text[i];
      ++i;
      continue;
    }
    AppendUtf8(Capital(ch.code), out);
    i += ch.length;
  }
  return out;
}

SeriesNames SeriesNamesOf(const std::string& samplePath) {
  const std::string prefix = Prefix(FileNamePart(samplePath));
  // The pattern's extension: the format's in capitals, without its dot.
  const std::string extension = UpperCase(FormatOfName(samplePath).extension + 1);
  return {WorkDirectoryOf(samplePath), ReadPattern(prefix, extension),
          WritePattern(prefix, extension), samplePath};
}

std::string ReadPattern(std::string_view prefix, std::string_view extension) {
  return UpperCase(prefix) + "xx." + std::string(extension);
}

std::string WritePattern(std::string_view prefix, std::string_view extension) {
  return "Rg" + UpperCase(prefix) + "xx." + std::string(extension);
}

std::string PictureExtension(std::string_view readPattern) {
  return FormatOfName(readPattern).extension;
}

std::string NumberText(int number) {
  const auto n = static_cast<std::uint8_t>(number);
  std::string text = std::to_string(n);
  if (n < 10) text.insert(text.begin(), '0');
  return text;
}

std::string NumberedName(std::string_view workDirectory, std::string_view pattern, int number,
                         std::string_view extension) {
  std::string name(workDirectory);
  name += '/';
  // Six characters, counted as characters, not bytes, are the "xx.BMP"
  // (or "xx.PNG").
  std::size_t keep = pattern.size();
  for (int dropped = 0; dropped < 6 && keep > 0; ++dropped) {
    --keep;
    while (keep > 0 && (static_cast<unsigned char>(pattern[keep]) & 0xC0) == 0x80) --keep;
  }
  name += pattern.substr(0, keep);
  name += NumberText(number);
  name += extension;
  return name;
}

std::string FileNamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WorkDirectoryOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string folder(path.substr(0, slash + 1));
  if (folder.size() >= 2 && folder[folder.size() - 2] != '/') folder.pop_back();
  return folder;
}

}  // namespace series
}  // namespace pivex::engine
