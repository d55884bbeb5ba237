/*
 * Derives the file names of a series from a sample's name. Prefix keeps what comes before the
 * first digit, the pattern functions capitalise it and add a six-character ending, and
 * NumberedName replaces that ending with a number and an extension. Capitals are made by decoding
 * UTF-8, mapping each character and encoding it again.
 */
#include "engine/SeriesNaming.h"

#include <clocale>
#include <cstdint>
#include <cwctype>

#include <locale.h>

namespace pivex::engine {

namespace {

// One character of a UTF-8 text; invalid bytes come out one by one, as
// themselves, so nothing of a name is lost.
struct Utf8Char {
  // The defaults are the answer for an undecodable byte: not valid, and one byte long.
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = false;
};

Utf8Char DecodeAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  char32_t code = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    code = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    code = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    code = b0 & 0x07;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + len > s.size()) return {};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {};
    code = (code << 6) | (b & 0x3F);
  }
  // The smallest code each length may carry, indexed by length. The bytes C0 AF decode to 0x2F,
  // below 0x80, and are refused; so are surrogates and codes above 0x10FFFF.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMin[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, len, true};
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Opened once and kept for the life of the process; null when the system lacks this locale, which
// sends Capital to its own short table.
locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t Capital(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (locale_t locale = Utf8Locale()) {
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
  }
  // Without the locale: the Latin-1 letters and the few of Windows-1252.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  // The capital of this letter lies outside Latin-1, so subtracting 0x20 does not reach it.
  if (c == 0xFF) return 0x178;
  if (c == 0x161 || c == 0x153 || c == 0x17E) return c - 1;
  return c;
}

}  // namespace

std::string Prefix(std::string_view fileName) {
  std::string prefix;
  for (const char c : fileName) {
    // Characters below '0' wrap to large values in the unsigned cast, so one comparison tests both
    // ends of the digit range.
    if (static_cast<unsigned char>(c - '0') < 10) break;
    prefix += c;
  }
  return prefix;
}

std::string UpperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char ch = DecodeAt(text, i);
    if (!ch.valid) {
      out += text[i];
      ++i;
      continue;
    }
    Encode(Capital(ch.code), out);
    i += ch.length;
  }
  return out;
}

std::string ReadPattern(std::string_view prefix) { return UpperCase(prefix) + "xx.BMP"; }

std::string WritePattern(std::string_view prefix) { return "Rg" + UpperCase(prefix) + "xx.BMP"; }

std::string NumberText(int number) {
  // The cast keeps the low eight bits, so only 0 to 255 come out as themselves: 7 gives "07", 42
  // gives "42".
  const auto n = static_cast<std::uint8_t>(number);
  std::string text = std::to_string(n);
  if (n < 10) text.insert(text.begin(), '0');
  return text;
}

// With the pattern "SHOTxx.BMP", number 7 and ".bmp", the name is the folder, a slash and
// "SHOT07.bmp". A pattern of six characters or fewer leaves just the number and extension.
std::string NumberedName(std::string_view workDirectory, std::string_view pattern, int number,
                         std::string_view extension) {
  std::string name(workDirectory);
  name += '/';
  // Six characters, counted as characters, not bytes, are the "xx.BMP".
  std::size_t keep = pattern.size();
  for (int dropped = 0; dropped < 6 && keep > 0; ++dropped) {
    // Steps onto the last byte of a character, then back over continuation bytes to its first, so
    // no character is cut in half.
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
  // Drops the closing slash, except where the folder is the root itself or ends in two slashes:
  // "/x/a.bmp" gives "/x", "/a.bmp" gives "/".
  if (folder.size() >= 2 && folder[folder.size() - 2] != '/') folder.pop_back();
  return folder;
}

}  // namespace pivex::engine
