#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pivex::cli {

// A corner learned from the sample's pixel at (x, y).
struct SamplePosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const SamplePosition&) const = default;
};

// The range of -j/--threads.
inline constexpr int kFewestThreads = 1;
inline constexpr int kMostThreads = 256;

// How a corner's colour is given: not at all, by a position on the sample, or
// as a colour text used as it stands.
using CornerSource = std::variant<std::monostate, SamplePosition, std::string>;

struct BatchOptions {
  bool quiet = false;
  bool rtf = false;
  bool rtfEmbedded = false;  // the document with the pictures inside
  bool help = false;
  bool version = false;
  bool dryRun = false;
  int threads = 0;                      // 0: as the machine's cores, else 1 to kMostThreads
  std::array<CornerSource, 4> corners;  // HG, HD, BG, BD
  std::string sample;
};

// The options, or the usage error that the command line holds.
struct ParsedOptions {
  BatchOptions options;
  std::optional<std::string> usageError;
};

// Reads the command line, program name excepted, as getopt_long does: short
// options may be grouped (-qn, -j2), long ones may be cut to any start that
// only one of them has (--dry) and take their value after "=" or as the next
// argument, options and the sample come in any order, and "--" ends the
// options. --help and --version need no sample. A colour is a colour text
// (0 to 16777215, or -1), a position two decimal numbers, -j a number from
// kFewestThreads to kMostThreads. --rtf and --rtf-embedded exclude each other.
// The corners given must lie on every edge: one on the left, one on the
// right, one at the top and one at the bottom.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace pivex::cli
