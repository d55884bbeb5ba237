#pragma once

#include <cstdint>
#include <optional>

namespace pivex::report {

// The byte that stands for a Unicode character in the Windows-1252 code page,
// or nothing when the code page has no such character. The C1 controls
// U+0080 to U+009F have no byte: the code page gives those bytes to other
// characters (0x80 is the euro sign) or leaves them undefined.
std::optional<std::uint8_t> Windows1252Byte(char32_t character);

}  // namespace pivex::report
