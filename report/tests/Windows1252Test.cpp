/*
 * Compares Windows1252Byte with a table of ASCII and Latin-1 characters, characters placed in 0x80
 * to 0x9F, and characters without a byte.
 */
#include "report/Windows1252.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace pivex::report {
namespace {

TEST(Windows1252, BytesOfTheCodePage) {
  const struct {
    char32_t character;
    // Empty where the code page has no byte, even for U+0081, whose number would fit one.
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {U'A', 0x41},  {U'\x7f', 0x7F}, {U'\xa0', 0xA0}, {U'É', 0xC9},    {U'ÿ', 0xFF},
      {U'€', 0x80},  {U'‚', 0x82},    {U'Œ', 0x8C},    {U'Ž', 0x8E},    {U'‘', 0x91},
      {U'˜', 0x98},  {U'Ÿ', 0x9F},    {U'\x80', {}},   {U'\x81', {}},   {U'\x8d', {}},
      {U'\x9f', {}}, {U'Ā', {}},      {U'Ω', {}},      {U'\u2028', {}}, {U'\U0001F600', {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Windows1252Byte(c.character), c.byte) << static_cast<std::uint32_t>(c.character);
  }
}

}  // namespace
}  // namespace pivex::report
