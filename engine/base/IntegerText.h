#pragma once

#include <cstdint>
#include <string_view>

namespace pivex::engine {
inline namespace base {

// The text-to-integer conversion of a field: optional leading blanks, an
// optional sign, then decimal digits (or "$" / "0x" and hexadecimal digits),
// within the signed 32-bit range. Anything else fails with
// "'%s' n'est pas une valeur entière correcte".
std::int32_t ToInteger(std::string_view text);

}  // namespace base
}  // namespace pivex::engine
