#include "report/RtfText.h"

#include <gtest/gtest.h>

namespace pivex::report {
namespace {

TEST(RtfText, NamesBecomeWindows1252WithEscapes) {
  const struct {
    const char* utf8;
    const char* rtf;
  } cases[] = {
      {"RgECRAN01.jpg", "RgECRAN01.jpg"},
      {"Rg ÉCRAN-é_07.jpg", "Rg \xC9\x43RAN-\xE9_07.jpg"},
      {"€Œšÿ", "\x80\x8C\x9A\xFF"},
      {"a{b}c\\d", "a\\{b\\}c\\\\d"},
      {"RgΩ01.jpg", "Rg\\u937?01.jpg"},
      {"中1", "\\u20013?1"},
      {"\xEF\xBF\xBD", "\\u-3?"},                    // U+FFFD, above 32767
      {"\xC2\x81", "\\u129?"},                       // a C1 control, no byte of its own
      {"😀x", "\\u-10179?\\u-8704?x"},                // U+1F600 as two surrogates
      {"a\tb\x1f", "a\\'09b\\'1f"},                  // control characters
      {"\xC3(", "\\'c3("},                           // a sequence cut short
      {"\xFF\xFE", "\\'ff\\'fe"},                    // bytes that start nothing
      {"\xC0\xAF", "\\'c0\\'af"},                    // an overlong "/"
      {"\xED\xA0\x80", "\\'ed\\'a0\\'80"},           // an encoded surrogate
      {"\xF4\x90\x80\x80", "\\'f4\\'90\\'80\\'80"},  // beyond U+10FFFF
      {"x\xE2\x82", "x\\'e2\\'82"},                  // cut short at the end
  };
  for (const auto& c : cases) EXPECT_EQ(RtfText(c.utf8), c.rtf) << c.utf8;
}

}  // namespace
}  // namespace pivex::report
