#include "engine/base/Utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pivex::engine {
namespace {

// The edges of each rule, which the names of the other tests do not reach:
// the shortest form of each length, the last character, both sides of the
// surrogates, overlong forms of three and four bytes, a five-byte lead.
TEST(Utf8, DecodesTheShortestFormsUpToTheLastCharacterOnly) {
  const struct {
    std::string_view bytes;
    char32_t code;
    std::size_t length;  // 0: no character
  } cases[] = {
      {"\xC2\x80", 0x80, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xE0\x9F\xBF", 0, 0},      // 0x7FF in three bytes
      {"\xF0\x8F\xBF\xBF", 0, 0},  // 0xFFFF in four bytes
      {"\xF8\x90\x80\x80", 0, 0},  // the lead of five bytes
  };
  for (const auto& c : cases) {
    const Utf8Char decoded = DecodeUtf8At(c.bytes, 0);
    EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(c.bytes);
    if (c.length != 0) {
      EXPECT_EQ(decoded.code, c.code) << testing::PrintToString(c.bytes);
    }
  }
}

// Every length of encoding, at both of its ends, reads back as itself.
TEST(Utf8, EncodesWhatItDecodes) {
  for (const char32_t code : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string bytes;
    AppendUtf8(code, bytes);
    const Utf8Char decoded = DecodeUtf8At(bytes, 0);
    EXPECT_EQ(decoded.length, bytes.size()) << static_cast<std::uint32_t>(code);
    EXPECT_EQ(decoded.code, code);
  }
}

TEST(Utf8, ReadsNoFurtherThanTheText) {
  // "aé" of which the text holds only "a" and the first byte of "é".
  const std::string_view text("a\xC3\xA9", 2);
  EXPECT_EQ(DecodeUtf8At(text, 1).length, 0u);
  EXPECT_EQ(DecodeUtf8At(std::string_view("a\xC3\xA9", 3), 1).code, U'\u00E9');
}

}  // namespace
}  // namespace pivex::engine
