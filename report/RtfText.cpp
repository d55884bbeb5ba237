#include "report/RtfText.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "report/Windows1252.h"

namespace pivex::report {

namespace {

// One character decoded from UTF-8; length 0 when the bytes at that place are
// no valid sequence (overlong, surrogate, beyond U+10FFFF or cut short).
struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};

Decoded DecodeAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t code = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    code = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    code = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    code = b0 & 0x07;
  } else {
    return {};
  }
  if (i + length > s.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {};
    code = (code << 6) | (b & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {};
  }
  return {code, length};
}

void AppendHexEscape(std::uint8_t byte, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\'";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// RTF takes \u with a signed 16-bit value; the "?" is the one character that
// readers without Unicode show instead (the default \uc1).
void AppendUnicodeEscape(char32_t unit, std::string& out) {
  const int value = static_cast<int>(unit);
  out += "\\u";
  out += std::to_string(value > 32767 ? value - 65536 : value);
  out += '?';
}

void AppendCharacter(char32_t code, std::string& out) {
  if (code == '\\' || code == '{' || code == '}') {
    out += '\\';
    out += static_cast<char>(code);
  } else if (code < 0x20) {
    // A control character would be dropped by a reader or break the line.
    AppendHexEscape(static_cast<std::uint8_t>(code), out);
  } else if (const std::optional<std::uint8_t> byte = Windows1252Byte(code)) {
    out += static_cast<char>(*byte);
  } else if (code > 0xFFFF) {
    const char32_t offset = code - 0x10000;
    AppendUnicodeEscape(0xD800 + (offset >> 10), out);
    AppendUnicodeEscape(0xDC00 + (offset & 0x3FF), out);
  } else {
    AppendUnicodeEscape(code, out);
  }
}

}  // namespace

std::string RtfText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded decoded = DecodeAt(utf8, i);
    if (decoded.length == 0) {
      // A byte that belongs to no UTF-8 character is kept as that byte,
      // escaped, so that the name reaches the document whole.
      AppendHexEscape(static_cast<std::uint8_t>(utf8[i]), out);
      ++i;
      continue;
    }
    AppendCharacter(decoded.code, out);
    i += decoded.length;
  }
  return out;
}

}  // namespace pivex::report
