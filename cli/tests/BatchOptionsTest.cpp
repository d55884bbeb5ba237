#include "cli/BatchOptions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pivex::cli {
namespace {

using Args = std::vector<std::string>;

TEST(BatchOptions, ReadsTheCornersTheFlagsAndTheSample) {
  const ParsedOptions parsed = ParseOptions({"--quiet", "--hg", "10,-5", "--hd-colour", "65280",
                                             "--bd=+3,4", "--rtf", "--bg-colour=", "ECRAN01.bmp"});
  ASSERT_FALSE(parsed.usageError.has_value()) << *parsed.usageError;
  const BatchOptions& options = parsed.options;
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.rtf);
  EXPECT_FALSE(options.help);
  EXPECT_FALSE(options.version);
  EXPECT_EQ(options.corners[0], CornerSource(SamplePosition{10, -5}));
  EXPECT_EQ(options.corners[1], CornerSource(std::string("65280")));
  EXPECT_EQ(options.corners[2], CornerSource(std::string()));  // an empty colour text
  EXPECT_EQ(options.corners[3], CornerSource(SamplePosition{3, 4}));
  EXPECT_EQ(options.sample, "ECRAN01.bmp");
}

TEST(BatchOptions, AValueMayStartWithADashAndDashDashEndsTheOptions) {
  const ParsedOptions parsed =
      ParseOptions({"--hg-colour", "-1", "--bd", "-2,-3", "--", "-x01.bmp"});
  ASSERT_FALSE(parsed.usageError.has_value()) << *parsed.usageError;
  EXPECT_EQ(parsed.options.corners[0], CornerSource(std::string("-1")));
  EXPECT_EQ(parsed.options.corners[1], CornerSource());  // not given
  EXPECT_EQ(parsed.options.corners[3], CornerSource(SamplePosition{-2, -3}));
  EXPECT_EQ(parsed.options.sample, "-x01.bmp");
}

TEST(BatchOptions, HelpAndVersionNeedNoSample) {
  EXPECT_TRUE(ParseOptions({"--help"}).options.help);
  EXPECT_TRUE(ParseOptions({"--version"}).options.version);
  EXPECT_FALSE(ParseOptions({"--version"}).usageError.has_value());
}

TEST(BatchOptions, UsageErrors) {
  struct Case {
    Args args;
    const char* error;
  };
  const Case cases[] = {
      {{}, "fichier exemple manquant"},
      {{"--rtf"}, "fichier exemple manquant"},
      {{"a01.bmp", "b01.bmp"}, "un seul fichier exemple est attendu"},
      {{"a01.bmp", "--hg"}, "l'option --hg attend une valeur"},
      {{"--bogus", "a01.bmp"}, "option inconnue : --bogus"},
      {{"-q", "a01.bmp"}, "option inconnue : -q"},
      {{"--quiet=1", "a01.bmp"}, "option inconnue : --quiet=1"},
      {{"--hg-color", "255", "a01.bmp"}, "option inconnue : --hg-color"},
      {{"--hg", "1,2", "--hg-colour", "255", "a01.bmp"}, "le coin HG est donné deux fois"},
      {{"--bd", "1,2", "--bd=3,4", "a01.bmp"}, "le coin BD est donné deux fois"},
      {{"--hd", "1;2", "a01.bmp"}, "position incorrecte pour --hd : '1;2' (attendu X,Y)"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = ParseOptions(c.args);
    ASSERT_TRUE(parsed.usageError.has_value()) << c.error;
    EXPECT_EQ(*parsed.usageError, c.error);
  }
  // Positions that are no pair of 32-bit decimal numbers.
  for (const char* position : {"1,2,3", "1,", ",2", ",", "", " 1,2", "1, 2", "0x10,2", "1.5,2",
                               "2147483648,0", "0,-2147483649", "++1,2", "+-1,2", "1,2 "}) {
    EXPECT_TRUE(ParseOptions({"--bg", position, "a01.bmp"}).usageError.has_value())
        << "'" << position << "'";
  }
  const ParsedOptions extreme = ParseOptions({"--bg", "2147483647,-2147483648", "a01.bmp"});
  ASSERT_FALSE(extreme.usageError.has_value());
  EXPECT_EQ(extreme.options.corners[2], CornerSource(SamplePosition{2147483647, -2147483647 - 1}));
}

}  // namespace
}  // namespace pivex::cli
