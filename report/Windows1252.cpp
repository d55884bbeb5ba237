#include "report/Windows1252.h"

namespace pivex::report {

namespace {

// The characters of the bytes 0x80 to 0x9F; 0 where the byte is undefined.
constexpr char32_t kHighControlBytes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

}  // namespace

std::optional<std::uint8_t> Windows1252Byte(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    return static_cast<std::uint8_t>(character);
  }
  if (character <= 0x9F) return std::nullopt;
  for (std::uint8_t i = 0; i < 32; ++i) {
    if (kHighControlBytes[i] == character) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace pivex::report
