/*
 * Feeds argument lists, without the program's name, to ParseOptions and checks what comes back:
 * the options read, or the French text of the usage error. The two travel together in
 * ParsedOptions, and an unset usageError means that the command line was accepted. The tests share
 * no state, and those with many inputs walk a table of cases. The messages are compared whole, so
 * a change of wording, of spacing or of the order in which options are listed in BatchOptions
 * shows up here.
 */
#include "cli/BatchOptions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pivex::cli {
namespace {

using Args = std::vector<std::string>;

// Gives values both ways a long option takes them, in the next argument (--hg 10,-5) and after an
// equals sign (--bd=3,4). A corner holds either a position or a colour, and the colour stays the
// text that was typed.
TEST(BatchOptions, ReadsTheCornersTheFlagsAndTheSample) {
  const ParsedOptions parsed = ParseOptions({"--quiet", "--hg", "10,-5", "--hd-colour", "65280",
                                             "--bd=3,4", "--rtf", "--bg-colour=-1", "ECRAN01.bmp"});
  // The streamed text is evaluated only when the assertion fails, that is when usageError has a
  // value, so the dereference is never made on an empty optional.
  ASSERT_FALSE(parsed.usageError.has_value()) << *parsed.usageError;
  const BatchOptions& options = parsed.options;
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.rtf);
  EXPECT_FALSE(options.help);
  EXPECT_FALSE(options.version);
  // Fixes the order of the corners array: 0 is HG, 1 is HD, 2 is BG and 3 is BD. The other tests
  // index it by these numbers.
  EXPECT_EQ(options.corners[0], CornerSource(SamplePosition{10, -5}));
  EXPECT_EQ(options.corners[1], CornerSource(std::string("65280")));
  EXPECT_EQ(options.corners[2], CornerSource(std::string("-1")));
  EXPECT_EQ(options.corners[3], CornerSource(SamplePosition{3, 4}));
  EXPECT_EQ(options.sample, "ECRAN01.bmp");
}

// An option that needs a value takes the next argument whatever it starts with, so -1 is a colour
// here and not an unknown option. After the bare -- the dash of -x01.bmp no longer counts; before
// it, -x would be refused as unknown.
TEST(BatchOptions, AValueMayStartWithADashAndDashDashEndsTheOptions) {
  const ParsedOptions parsed =
      ParseOptions({"--hg-colour", "-1", "--bd", "-2,-3", "--", "-x01.bmp"});
  ASSERT_FALSE(parsed.usageError.has_value()) << *parsed.usageError;
  EXPECT_EQ(parsed.options.corners[0], CornerSource(std::string("-1")));
  EXPECT_EQ(parsed.options.corners[1], CornerSource());  // not given
  EXPECT_EQ(parsed.options.corners[3], CornerSource(SamplePosition{-2, -3}));
  EXPECT_EQ(parsed.options.sample, "-x01.bmp");
}

// These requests must be accepted although neither a sample nor a corner is given, both of which
// an ordinary run needs. In -qh the help flag is found behind another letter of the same group.
TEST(BatchOptions, HelpAndVersionNeedNoSample) {
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"-qh"}}) {
    const ParsedOptions parsed = ParseOptions(args);
    EXPECT_TRUE(parsed.options.help) << args.back();
    EXPECT_FALSE(parsed.usageError.has_value()) << args.back();
  }
  EXPECT_TRUE(ParseOptions({"--version"}).options.version);
  EXPECT_TRUE(ParseOptions({"-V"}).options.version);
  EXPECT_FALSE(ParseOptions({"--version"}).usageError.has_value());
}

TEST(BatchOptions, ShortOptionsGroupAndTakeTheirValueJoinedOrApart) {
  // Put after the arguments of each case, to complete a valid command line: two diagonal corners
  // and the sample. Only the options under test then differ.
  const Args corners = {"--hg", "1,2", "--bd", "3,4", "a01.bmp"};
  struct Case {
    Args args;
    bool quiet, dryRun;
    int threads;
  };
  // A thread count of 0 stands for "not given"; it can't be mistaken for a request, since -j takes
  // 1 to 256. In -nj 4 the letter that takes a value ends the group and finds it in the next
  // argument, while in -j2 the rest of the argument is the value.
  const Case cases[] = {
      {{}, false, false, 0},
      {{"-q", "-n"}, true, true, 0},
      {{"-qn"}, true, true, 0},
      {{"--quiet", "--dry-run"}, true, true, 0},
      {{"-j", "1"}, false, false, 1},
      {{"-j2"}, false, false, 2},
      {{"-nj", "4"}, false, true, 4},
      {{"--threads", "3"}, false, false, 3},
      {{"--threads=1", "-q"}, true, false, 1},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    args.insert(args.end(), corners.begin(), corners.end());
    const ParsedOptions parsed = ParseOptions(args);
    ASSERT_FALSE(parsed.usageError.has_value()) << *parsed.usageError;
    EXPECT_EQ(parsed.options.quiet, c.quiet);
    EXPECT_EQ(parsed.options.dryRun, c.dryRun);
    EXPECT_EQ(parsed.options.threads, c.threads);
  }
}

// The corners given must lie on the four edges; two diagonal ones do.
TEST(BatchOptions, EveryEdgeNeedsACorner) {
  struct Case {
    Args corners;
    const char* error;  // nullptr: none
  };
  // Each corner lies on two edges: HG on the left and the top, BD on the right and the bottom, so
  // these two are enough. With BD alone the left and the top are missing, and one message names
  // both, the left first.
  const Case cases[] = {
      {{"--hg", "1,2", "--bd", "3,4"}, nullptr},
      {{"--hd-colour", "255", "--bg", "3,4"}, nullptr},
      {{"--hg-colour", "-1", "--bd-colour", "-1"}, nullptr},
      {{"--hg", "1,2", "--hd", "3,4"}, "il manque un coin en bas (--bg ou --bd)"},
      {{"--bd", "1,2"},
       "il manque un coin à gauche (--hg ou --bg), un coin en haut (--hg ou --hd)"},
      {{"--hg", "1,2", "--bg", "3,4"}, "il manque un coin à droite (--hd ou --bd)"},
      // Each edge alone: the corners given lie on the three others.
      {{"--bg", "0,47", "--bd", "63,47"}, "il manque un coin en haut (--hg ou --hd)"},
      {{"--hd", "63,0", "--bd", "63,47"}, "il manque un coin à gauche (--hg ou --bg)"},
  };
  for (const Case& c : cases) {
    Args args = c.corners;
    args.push_back("a01.bmp");
    const ParsedOptions parsed = ParseOptions(args);
    // The case without an error is tested apart because an empty optional is equal to no text, and
    // a null pointer can't be compared as one.
    if (c.error == nullptr) {
      EXPECT_FALSE(parsed.usageError.has_value()) << *parsed.usageError;
    } else {
      EXPECT_EQ(parsed.usageError, c.error);
    }
  }
}

TEST(BatchOptions, UsageErrors) {
  struct Case {
    Args args;
    const char* error;
  };
  // Most of these lines give no corners, or too few, yet the error expected is the one about the
  // option: it comes before the check of the edges. A number made of digits but outside 1 to 256
  // is "hors limites", even 99999999999, which is too large for 32 bits, while a sign, a space or
  // letters make it "incorrect". Messages give the full name of an option that was cut short, so
  // --thr is reported as --threads.
  const Case cases[] = {
      {{}, "fichier exemple manquant"},
      {{"--rtf"}, "fichier exemple manquant"},
      {{"a01.bmp", "b01.bmp"}, "un seul fichier exemple est attendu"},
      {{"a01.bmp", "--hg"}, "l'option --hg attend une valeur"},
      {{"--bogus", "a01.bmp"}, "option inconnue : --bogus"},
      {{"-x", "a01.bmp"}, "option inconnue : -x"},
      {{"-qx", "a01.bmp"}, "option inconnue : -x"},
      {{"a01.bmp", "-j"}, "l'option -j attend une valeur"},
      {{"a01.bmp", "--threads"}, "l'option --threads attend une valeur"},
      {{"-j", "0", "a01.bmp"}, "nombre hors limites pour -j : '0' (attendu un entier de 1 à 256)"},
      {{"-j", "257", "a01.bmp"},
       "nombre hors limites pour -j : '257' (attendu un entier de 1 à 256)"},
      {{"-j", "99999999999", "a01.bmp"},
       "nombre hors limites pour -j : '99999999999' (attendu un entier de 1 à 256)"},
      {{"-j-1", "a01.bmp"}, "nombre incorrect pour -j : '-1' (attendu un entier de 1 à 256)"},
      {{"-j+2", "a01.bmp"}, "nombre incorrect pour -j : '+2' (attendu un entier de 1 à 256)"},
      {{"--threads=deux", "a01.bmp"},
       "nombre incorrect pour --threads : 'deux' (attendu un entier de 1 à 256)"},
      {{"--thr= 2", "a01.bmp"},
       "nombre incorrect pour --threads : ' 2' (attendu un entier de 1 à 256)"},
      {{"--dry-run=1", "a01.bmp"}, "l'option --dry-run n'accepte pas d'argument"},
      {{"--dry-run=yes", "a01.bmp"}, "l'option --dry-run n'accepte pas d'argument"},
      {{"--qui=1", "a01.bmp"}, "l'option --quiet n'accepte pas d'argument"},
      {{"--rtf=", "a01.bmp"}, "l'option --rtf n'accepte pas d'argument"},
      {{"--h", "a01.bmp"}, "option ambiguë : --h (--help, --hg, --hg-colour, --hd, --hd-colour)"},
      {{"--r", "a01.bmp"}, "option ambiguë : --r (--rtf, --rtf-embedded)"},
      {{"--b=1,2", "a01.bmp"}, "option ambiguë : --b (--bg, --bg-colour, --bd, --bd-colour)"},
      {{"--=1", "a01.bmp"}, "option inconnue : --"},
      {{"--rtf", "--rtf-embedded", "a01.bmp"},
       "les options --rtf et --rtf-embedded s'excluent l'une l'autre"},
      {{"--rtf-e", "--rtf"}, "les options --rtf et --rtf-embedded s'excluent l'une l'autre"},
      {{"a01.bmp", "--thr"}, "l'option --threads attend une valeur"},
      {{"a01.bmp", "--hg-c"}, "l'option --hg-colour attend une valeur"},
      {{"--hg-color", "255", "a01.bmp"}, "option inconnue : --hg-color"},
      {{"--hg", "1,2", "--hg-colour", "255", "a01.bmp"}, "le coin HG est donné deux fois"},
      {{"--bd", "1,2", "--bd=3,4", "a01.bmp"}, "le coin BD est donné deux fois"},
      {{"--hd", "1;2", "a01.bmp"}, "position incorrecte pour --hd : '1;2' (attendu X,Y)"},
      {{"--hd", "+150,140", "a01.bmp"}, "position incorrecte pour --hd : '+150,140' (attendu X,Y)"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = ParseOptions(c.args);
    ASSERT_TRUE(parsed.usageError.has_value()) << c.error;
    EXPECT_EQ(*parsed.usageError, c.error);
  }
  // Positions that are no pair of 32-bit decimal numbers.
  for (const char* position :
       {"1,2,3", "1,", ",2", ",", "", " 1,2", "1, 2", "0x10,2", "1.5,2", "2147483648,0",
        "0,-2147483649", "++1,2", "+-1,2", "1,2 ", "+1,2", "1,+2"}) {
    // HD and BG are diagonal, so the edges are covered and the position is the only thing wrong.
    // 2147483648 and -2147483649 are each one step outside the 32-bit range.
    EXPECT_EQ(ParseOptions({"--hd-colour", "1", "--bg", position, "a01.bmp"}).usageError,
              "position incorrecte pour --bg : '" + std::string(position) + "' (attendu X,Y)");
  }
  // The two ends of the 32-bit range are still accepted, which places the limit exactly between
  // these values and the ones refused above.
  const ParsedOptions extreme =
      ParseOptions({"--hd-colour", "1", "--bg", "2147483647,-2147483648", "a01.bmp"});
  ASSERT_FALSE(extreme.usageError.has_value());
  // The lowest value is written as a subtraction because 2147483648, before its minus sign is
  // applied, doesn't fit in a 32-bit int.
  EXPECT_EQ(extreme.options.corners[2], CornerSource(SamplePosition{2147483647, -2147483647 - 1}));
}

// A colour is compared as text with the colour texts of the pixels: only the
// texts a pixel can have are taken.
TEST(BatchOptions, AColourIsTheTextOfAColourValue) {
  for (const char* colour : {"0", "255", "16777215", "-1", "65280"}) {
    const ParsedOptions parsed = ParseOptions({"--hg-colour", colour, "--bd", "1,2", "a01.bmp"});
    ASSERT_FALSE(parsed.usageError.has_value()) << *parsed.usageError;
    EXPECT_EQ(parsed.options.corners[0], CornerSource(std::string(colour)));
  }
  // Refuses other spellings of a valid number too: 0255 and 00 have the value of a colour, but as
  // text they would never equal 255 or 0. 16777216 is one above the highest colour, and -2 is one
  // below the only negative one.
  for (const char* colour : {"red", "", "0255", "00", "16777216", "+5", " 5", "5 ", "-2", "-0",
                             "-01", "0x00FF", "2147483648", "1e3"}) {
    EXPECT_EQ(ParseOptions({"--hg-colour", colour, "--bd", "1,2", "a01.bmp"}).usageError,
              "couleur incorrecte pour --hg-colour : '" + std::string(colour) +
                  "' (attendu un entier de 0 à 16777215, ou -1)");
  }
}

// A long option may be cut to any start that only it has, or that is its
// whole name; the options and the sample may come in any order.
TEST(BatchOptions, LongOptionsMayBeCutShort) {
  struct Case {
    Args args;
    bool quiet, dryRun, rtf, rtfEmbedded, help;
    int threads;
  };
  // --q, --d and --t each fit a single option, and --he is enough to leave the --hg and --hd
  // families behind. --rtf is also the start of --rtf-embedded, but as a whole name it wins; one
  // more character, --rtf-e, selects the other.
  const Case cases[] = {
      {{"--qui", "--dry"}, true, true, false, false, false, 0},
      {{"--q", "--d", "--t=3"}, true, true, false, false, false, 3},
      {{"--rtf"}, false, false, true, false, false, 0},
      {{"--rtf-e"}, false, false, false, true, false, 0},
      {{"--rtf-embedded"}, false, false, false, true, false, 0},
      {{"--he"}, false, false, false, false, true, 0},
      {{"--threads", "256"}, false, false, false, false, false, 256},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    // The sample comes before the corners here, so options must still be read after it, and --bd-c
    // checks a shortened name whose value is in the next argument.
    args.insert(args.end(), {"a01.bmp", "--hg", "1,2", "--bd-c", "255"});
    const ParsedOptions parsed = ParseOptions(args);
    ASSERT_FALSE(parsed.usageError.has_value()) << *parsed.usageError;
    EXPECT_EQ(parsed.options.quiet, c.quiet) << args.front();
    EXPECT_EQ(parsed.options.dryRun, c.dryRun) << args.front();
    EXPECT_EQ(parsed.options.rtf, c.rtf) << args.front();
    EXPECT_EQ(parsed.options.rtfEmbedded, c.rtfEmbedded) << args.front();
    EXPECT_EQ(parsed.options.help, c.help) << args.front();
    EXPECT_EQ(parsed.options.threads, c.threads) << args.front();
    EXPECT_EQ(parsed.options.corners[0], CornerSource(SamplePosition{1, 2}));
    EXPECT_EQ(parsed.options.corners[3], CornerSource(std::string("255")));
  }
}

}  // namespace
}  // namespace pivex::cli
