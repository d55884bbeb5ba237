/*
 * Checks text-to-integer conversion through ToInteger from two tables: one pairs each text with
 * its value or with a refusal, the other pins the exact message of the Failure thrown. Both go
 * through the tables in a loop, and each text is quoted in the first one's output so that blanks
 * show.
 */
#include "engine/base/IntegerText.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/base/Failure.h"

namespace pivex::engine {
namespace {

struct IntegerCase {
  const char* text;
  std::optional<std::int32_t> value;  // empty: the conversion fails
};

TEST(IntegerText, ConvertsLikeTheFieldConversion) {
  // The sign counts before the range is checked: "-$80000000" gives the lowest 32-bit value, while
  // "$80000000", one above 2147483647, is refused rather than read as a negative bit pattern.
  // Leading spaces pass; a leading tab or a trailing space does not.
  const IntegerCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"   12", 12},
      {"007", 7},
      {"-0", 0},
      {"$1F", 31},
      {"$ff", 255},
      {"0x1f", 31},
      {"0X10", 16},
      {"-$10", -16},
      {" +0x7fffffff", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"XHG", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"\t5", std::nullopt},
      {"--5", std::nullopt},
      {"+-5", std::nullopt},
      {"- 5", std::nullopt},
      {"1.5", std::nullopt},
      {"12a", std::nullopt},
      {"1F", std::nullopt},
      {"$1G", std::nullopt},
      {"0x-5", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"$FFFFFFFF", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    if (c.value) {
      // A Failure thrown here leaves the loop, so the cases after it are not run.
      EXPECT_EQ(ToInteger(c.text), *c.value) << '"' << c.text << '"';
    } else {
      EXPECT_THROW(ToInteger(c.text), Failure) << '"' << c.text << '"';
    }
  }
}

TEST(IntegerText, FailureQuotesTheTextAsItStands) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"XHG", "'XHG' n'est pas une valeur entière correcte"},
      {" 12 ", "' 12 ' n'est pas une valeur entière correcte"},
      {"", "'' n'est pas une valeur entière correcte"},
  };
  for (const auto& c : cases) {
    try {
      ToInteger(c.text);
      // Reached only when ToInteger returns; without it, a text wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "no failure for \"" << c.text << '"';
    } catch (const Failure& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace pivex::engine
