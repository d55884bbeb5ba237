#include "report/RtfText.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/base/Utf8.h"
#include "report/Windows1252.h"

namespace pivex::report {

namespace {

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
    const engine::Utf8Char decoded = engine::DecodeUtf8At(utf8, i);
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
