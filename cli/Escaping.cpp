/*
 * Makes text fit for one printed line by walking it from left to right, one decoded UTF-8
 * character at a time, and either copying the character or replacing it with a backslash escape.
 */
#include "cli/Escaping.h"

#include <cstddef>

#include "engine/base/Utf8.h"

namespace pivex::cli {

namespace {

void AppendOctal(std::string& out, unsigned char byte) {
  // Three digits are written even for small bytes, so a digit that follows in the text stays
  // separate: 0x1B gives \033.
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// The escape of a control character below U+0080, or 0 for the octal form.
char NamedEscape(char32_t code) {
  switch (code) {
    case U'\a':
      return 'a';
    case U'\b':
      return 'b';
    case U'\t':
      return 't';
    case U'\n':
      return 'n';
    case U'\v':
      return 'v';
    case U'\f':
      return 'f';
    case U'\r':
      return 'r';
    default:
      return 0;
  }
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const engine::Utf8Char c = engine::DecodeUtf8At(text, at);
    if (c.length == 0) {
      AppendOctal(out, static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    const bool control = c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0);
    if (c.code == U'\\') {
      out += "\\\\";
    } else if (control && NamedEscape(c.code) != 0) {
      out += '\\';
      out += NamedEscape(c.code);
    } else if (control) {
      // A C1 control is two bytes in UTF-8 and gets one escape per byte: U+0085 becomes \302\205.
      for (std::size_t i = 0; i < c.length; ++i)
        AppendOctal(out, static_cast<unsigned char>(text[at + i]));
    } else {
      out.append(text.substr(at, c.length));
    }
    at += c.length;
  }
  return out;
}

}  // namespace pivex::cli
