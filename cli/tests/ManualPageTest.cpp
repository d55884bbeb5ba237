// The manual pages as man shows them: well formed, with the usual sections,
// and pivex-batch's page saying what its --help says.

#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/Escaping.h"
#include "tests/support/Spawn.h"

namespace pivex::cli {
namespace {

using testsupport::FindProgram;
using testsupport::ProgramRun;
using testsupport::RunProgram;

const std::string kManDir = PIVEX_MAN_DIR;

// Blanks and line breaks of any length as one blank.
std::string Collapsed(const std::string& text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// An entry of the help's lists: "  -q, --quiet         n'affiche que ...",
// its description going on over the lines indented further.
struct Entry {
  std::string option, description;
};

std::vector<Entry> HelpEntries(const std::string& help) {
  std::vector<Entry> entries;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ")) continue;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (start > 2) {
      if (!entries.empty()) entries.back().description.append(" ").append(line, start);
      continue;
    }
    const std::size_t gap = line.find("  ", start);
    const std::size_t text = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
    entries.push_back(
        {line.substr(start, gap - start), text == std::string::npos ? "" : line.substr(text)});
  }
  return entries;
}

std::set<std::string> LongOptions(const std::string& text) {
  static const std::regex option("--[a-z][a-z-]*");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

class ManualPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    groff_ = FindProgram("groff");
    if (!groff_) GTEST_SKIP() << "groff is not installed (Debian: groff-base)";
  }
  // The page as text, wide enough that no line wraps.
  ProgramRun Rendered(const std::string& page) const {
    return RunProgram(*groff_,
                      {"-k", "-man", "-Tutf8", "-P-cbou", "-rLL=2000n", kManDir + "/" + page});
  }

  std::optional<std::string> groff_;
};

TEST_F(ManualPageTest, BothPagesAreWellFormedWithTheUsualSections) {
  for (const char* page : {"pivex.1", "pivex-batch.1"}) {
    SCOPED_TRACE(page);
    const ProgramRun checked =
        RunProgram(*groff_, {"-k", "-man", "-ww", "-z", kManDir + "/" + page});
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(checked.err, "");  // no warning
    const ProgramRun shown = Rendered(page);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    for (const char* section : {"NOM", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CODE DE RETOUR",
                                "FICHIERS", "EXEMPLES", "VOIR AUSSI"}) {
      std::string heading = "\n";
      heading.append(section).append("\n");
      EXPECT_NE(shown.out.find(heading), std::string::npos) << section;
    }
    EXPECT_NE(shown.out.find(PIVEX_VERSION), std::string::npos);
  }
}

TEST_F(ManualPageTest, ThePageOfPivexBatchSaysWhatItsHelpSays) {
  const ProgramRun help = RunProgram(PIVEX_BATCH, {"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const ProgramRun shown = Rendered("pivex-batch.1");
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const std::string page = Collapsed(shown.out);

  const std::vector<Entry> entries = HelpEntries(help.out);
  std::set<std::string> options;
  for (const Entry& entry : entries) options.insert(entry.option);
  // Every option, and every exit status, is an entry of the help.
  for (const char* expected :
       {"--hg X,Y", "--hg-colour C", "-n, --dry-run", "-j N, --threads N", "--rtf", "-q, --quiet",
        "-h, --help", "-V, --version", "0", "1", "2", "3", "128+N"}) {
    EXPECT_EQ(options.count(expected), 1u) << expected;
  }
  for (const Entry& entry : entries) {
    EXPECT_NE(page.find(Collapsed(entry.option + " " + entry.description)), std::string::npos)
        << "not in the page: " << entry.option << " " << entry.description;
  }
  EXPECT_EQ(LongOptions(shown.out), LongOptions(help.out));
}

// The escapes a text names: a backslash and one letter, "\\ooo" or "\\\\".
std::set<std::string> Escapes(const std::string& text) {
  static const std::regex escape(R"(\\(ooo|[a-z]\b|\\))");
  std::set<std::string> escapes;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), escape);
       it != std::sregex_iterator(); ++it) {
    escapes.insert(it->str());
  }
  return escapes;
}

// The escapes of printed names: the same list in the help and in the page's
// notes, and the very escapes the program prints.
TEST_F(ManualPageTest, TheEscapesOfNamesAreThoseTheProgramPrints) {
  const ProgramRun help = RunProgram(PIVEX_BATCH, {"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const ProgramRun shown = Rendered("pivex-batch.1");
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const std::size_t notes = shown.out.find("\nNOTES\n");
  ASSERT_NE(notes, std::string::npos);
  const std::size_t notesEnd = shown.out.find("\nEXEMPLES\n", notes);
  const std::string notesText = shown.out.substr(notes, notesEnd - notes);

  std::set<std::string> printed = {"\\ooo"};
  for (const char c : std::string("\n\t\r\a\b\f\v\\")) {
    printed.insert(Escaped(std::string(1, c)));
  }
  EXPECT_EQ(Escaped("\x01\x7f"), "\\001\\177");  // the octal form of the others
  EXPECT_EQ(printed.size(), 9u);
  EXPECT_EQ(Escapes(help.out), printed);
  EXPECT_EQ(Escapes(notesText), printed);
}

}  // namespace
}  // namespace pivex::cli
