#pragma once

#include <cstddef>
#include <string_view>

// UTF-8 as file names hold it: decoded one character at a time, so that a
// caller can keep the bytes that are no character as they stand.
namespace pivex::engine {

// One character decoded from UTF-8; length 0 when the bytes at that place are
// no valid sequence (overlong, surrogate, beyond U+10FFFF or cut short).
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};

// The character that starts at byte `at` of `text` (at < text.size()).
Utf8Char DecodeUtf8At(std::string_view text, std::size_t at);

}  // namespace pivex::engine
