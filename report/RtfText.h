#pragma once

#include <string>
#include <string_view>

namespace pivex::report {

// A UTF-8 text (a file name as the system gives it) as it stands in the
// Windows-1252 document: each character as its Windows-1252 byte; "\", "{"
// and "}" with a backslash before them; a character the code page lacks as
// \uN? (N the signed 16-bit value, two escapes beyond the BMP); a control
// byte or a byte that is not valid UTF-8 as \'hh. A text of plain characters
// comes out unchanged.
std::string RtfText(std::string_view utf8);

}  // namespace pivex::report
