/*
 * Reads a number from text in one pass from left to right: blanks, a sign, a base prefix, then
 * digits summed in 64 bits. Text that breaks this form at some point ends in a Failure quoting it
 * whole.
 */
#include "engine/base/IntegerText.h"

#include <string>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"

namespace pivex::engine {
inline namespace base {

namespace {

// The value of a digit in the given base, or -1.
int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t ToInteger(std::string_view text) {
  const auto fail = [text]() { throw Failure(messages::NotAnInteger(std::string(text))); };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;

  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  int base = 10;
  // The sign has already been taken, so "-$10" gives -16, while "$-10" fails at its "-".
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // No digit follows: "", "-", "$" and "0x" all end here.
  if (i == n) fail();

  // The magnitude may reach 2^31 only for a negative number.
  const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint64_t value = 0;
  for (; i < n; ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) fail();
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so value stays far below 64-bit overflow however long the text is.
    if (value > limit) fail();
  }
  const std::int64_t signedValue =
      negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(signedValue);
}

}  // namespace base
}  // namespace pivex::engine
