#pragma once

#include <string>
#include <string_view>

namespace pivex::cli {

// A file name or message made printable on one line, as `ls -b` shows names:
// the control characters \a \b \t \n \v \f \r by those escapes, other control
// characters (C0, DEL and C1) and bytes that are no UTF-8 by their octal
// escape (\033, \377), and the backslash doubled. Everything else, blanks and
// accented letters included, stays as it is.
std::string Escaped(std::string_view text);

}  // namespace pivex::cli
