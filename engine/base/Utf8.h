#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as file names hold it: decoded one character at a time, so that a
// caller can keep the bytes that are no character as they stand, and encoded.
namespace pivex::engine {
inline namespace base {

// One character decoded from UTF-8; length 0 when the bytes at that place are
// no valid sequence (overlong, surrogate, beyond U+10FFFF or cut short).
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};

// The character that starts at byte `at` of `text` (at < text.size()).
Utf8Char DecodeUtf8At(std::string_view text, std::size_t at);

// Appends the UTF-8 bytes of `code` (at most U+10FFFF, no surrogate).
void AppendUtf8(char32_t code, std::string& out);

}  // namespace base
}  // namespace pivex::engine
