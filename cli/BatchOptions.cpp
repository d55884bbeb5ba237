/*
 * Turns the command line into a BatchOptions or a single usage error. AllOptions builds the table
 * of known options; Parser walks the arguments, finds each option in that table through Long or
 * Short, and hands it with its value to Apply, which stores it. Parser's position in the arguments
 * is shared, since an option may take the next argument as its value. Checks that need the whole
 * line, such as the number of samples and the edges covered, wait until the walk is over.
 */
#include "cli/BatchOptions.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>
#include <utility>

#include "cli/Messages.h"
#include "engine/picture/PixelRead.h"
#include "engine/search/CornerFields.h"

namespace pivex::cli {

namespace {

// The options, long names first: how each is written and what it sets.
enum class OptionId { kQuiet, kDryRun, kThreads, kRtf, kRtfEmbedded, kHelp, kVersion, kCorner };

struct KnownOption {
  std::string longName;  // without "--"
  char shortName = 0;    // 0: none
  bool takesValue = false;
  OptionId id = OptionId::kQuiet;
  std::size_t corner = 0;  // for kCorner
  bool colour = false;     // for kCorner: the colour form
};

std::vector<KnownOption> AllOptions() {
  std::vector<KnownOption> options = {
      {"quiet", 'q', false, OptionId::kQuiet},
      {"dry-run", 'n', false, OptionId::kDryRun},
      {"threads", 'j', true, OptionId::kThreads},
      {"rtf", 0, false, OptionId::kRtf},
      {"rtf-embedded", 0, false, OptionId::kRtfEmbedded},
      {"help", 'h', false, OptionId::kHelp},
      {"version", 'V', false, OptionId::kVersion},
  };
  // Each corner gives two options, one for a position and one for a colour, both carrying the
  // corner's index into BatchOptions::corners. The letters are lowered by their distance from 'A',
  // so "HG" becomes "hg" and "hg-colour"; this holds only for names in capitals A to Z.
  for (const engine::Corner corner : engine::kCorners) {
    std::string name;
    for (const char c : engine::CornerName(corner)) name += static_cast<char>(c - 'A' + 'a');
    const auto index = static_cast<std::size_t>(corner);
    options.push_back({name, 0, true, OptionId::kCorner, index, false});
    options.push_back({name + "-colour", 0, true, OptionId::kCorner, index, true});
  }
  return options;
}

// A decimal number taking the whole text, an optional "-" before its digits,
// within 32 bits.
std::optional<std::int32_t> ParseNumber(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars skips no spaces and takes no "+", so " 5" and "+5" fail; "12x" stops before the
  // end, and 2147483648 is reported as out of range.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<SamplePosition> ParsePosition(std::string_view text) {
  // Only the first comma splits, so "1,2,3" leaves "2,3" as the second number and is refused.
  // Negative numbers pass here, as the sample's size is not known yet.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = ParseNumber(text.substr(0, comma));
  const auto y = ParseNumber(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return SamplePosition{*x, *y};
}

ParsedOptions UsageError(std::string message) {
  ParsedOptions parsed;
  parsed.usageError = std::move(message);
  return parsed;
}

bool Given(const BatchOptions& options, engine::Corner corner) {
  return !std::holds_alternative<std::monostate>(options.corners[static_cast<std::size_t>(corner)]);
}

// The edges that no corner given lies on, or nothing.
std::optional<std::string> MissingEdges(const BatchOptions& options) {
  using engine::Corner;
  // Every corner lies on two edges, so two opposite ones are enough: HG and BD cover all four. HG
  // and HD together leave only the bottom missing.
  const std::pair<bool, const char*> edges[] = {
      {Given(options, Corner::HG) || Given(options, Corner::BG), messages::kNoLeftCorner},
      {Given(options, Corner::HD) || Given(options, Corner::BD), messages::kNoRightCorner},
      {Given(options, Corner::HG) || Given(options, Corner::HD), messages::kNoTopCorner},
      {Given(options, Corner::BG) || Given(options, Corner::BD), messages::kNoBottomCorner},
  };
  std::string missing;
  for (const auto& [given, text] : edges) {
    if (given) continue;
    if (!missing.empty()) missing += ", ";
    missing += text;
  }
  if (missing.empty()) return std::nullopt;
  return messages::MissingCorners(missing);
}

// The reading of one command line, argument by argument, as getopt_long
// reads it: options and the sample in any order, short options grouped, a
// long option by any unambiguous start of its name.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParsedOptions Parse() {
    // The loop has no step of its own: Long and Short also move next_ when they take the following
    // argument as a value, which keeps it from being read again as an option or a sample.
    for (next_ = 0; next_ < args_.size();) {
      const std::string& arg = args_[next_++];
      std::optional<std::string> error;
      // A lone "-" counts as a sample, and so does everything after "--", even with a leading
      // dash.
      if (optionsEnded_ || arg == "-" || !arg.starts_with('-')) {
        samples_.push_back(arg);
      } else if (arg == "--") {
        optionsEnded_ = true;
      } else if (arg.starts_with("--")) {
        error = Long(arg);
      } else {
        error = Short(arg);
      }
      if (error) return UsageError(std::move(*error));
    }
    BatchOptions& options = parsed_.options;
    // Tested before help and version, so the two forms together are an error even beside --help.
    if (options.rtf && options.rtfEmbedded) return UsageError(messages::kRtfBothForms);
    if (options.help || options.version) return parsed_;
    if (samples_.empty()) return UsageError(messages::kNoSample);
    if (samples_.size() > 1) return UsageError(messages::kSeveralSamples);
    if (auto missing = MissingEdges(options)) return UsageError(std::move(*missing));
    options.sample = samples_.front();
    return parsed_;
  }

 private:
  // "--name", "--name=value" or "--name value"; the name may be cut short
  // while only one option starts so, unless it is one option's whole name.
  std::optional<std::string> Long(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    // For "--threads=4" the "=" is at 9, so 7 characters from 2 give "threads". A later "="
    // belongs to the value.
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const std::optional<std::string> inlineValue =
        equals == std::string::npos ? std::nullopt : std::optional(arg.substr(equals + 1));

    const KnownOption* found = nullptr;
    std::vector<const KnownOption*> candidates;
    for (const KnownOption& known : options_) {
      // A whole name wins over longer names that start with it: "--rtf" is not ambiguous with
      // "--rtf-embedded", while "--rt" is.
      if (known.longName == name) {
        found = &known;
        break;
      }
      // An empty name, as in "--=x", would be a start of every option; left out here, it is
      // reported as unknown.
      if (!name.empty() && known.longName.starts_with(name)) candidates.push_back(&known);
    }
    if (found == nullptr && candidates.size() == 1) found = candidates.front();
    if (found == nullptr && candidates.size() > 1) {
      std::string names;
      for (const KnownOption* known : candidates) {
        if (!names.empty()) names += ", ";
        names += "--" + known->longName;
      }
      return messages::AmbiguousOption("--" + name, names);
    }
    if (found == nullptr) return messages::UnknownOption("--" + name);
    const std::string option = "--" + found->longName;
    if (!found->takesValue) {
      // "--quiet=" is refused too: an empty value after "=" is still a value.
      if (inlineValue) return messages::TakesNoValue(option);
      return Apply(*found, option, {});
    }
    if (inlineValue) return Apply(*found, option, *inlineValue);
    // The next argument is taken whatever it looks like, which lets "--hg-colour -1" work.
    if (next_ < args_.size()) return Apply(*found, option, args_[next_++]);
    return messages::MissingValue(option);
  }

  // "-q", "-qn", "-j2", "-j 2", "-qj2".
  std::optional<std::string> Short(const std::string& arg) {
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      const KnownOption* found = nullptr;
      for (const KnownOption& known : options_) {
        if (known.shortName == letter) found = &known;
      }
      const std::string option = std::string("-") + letter;
      if (found == nullptr) return messages::UnknownOption(option);
      if (!found->takesValue) {
        if (auto error = Apply(*found, option, {})) return error;
        continue;
      }
      // The rest of the group is the value, so a letter that takes one ends the group: in "-qj2",
      // q is applied first, then j gets "2".
      if (at + 1 < arg.size()) return Apply(*found, option, arg.substr(at + 1));
      if (next_ < args_.size()) return Apply(*found, option, args_[next_++]);
      return messages::MissingValue(option);
    }
    return std::nullopt;
  }

  // Returns the error text, or nothing when the option was stored. Repeating a flag changes
  // nothing and the last thread count wins, but a corner may be given only once.
  std::optional<std::string> Apply(const KnownOption& known, const std::string& option,
                                   const std::string& value) {
    BatchOptions& options = parsed_.options;
    switch (known.id) {
      case OptionId::kQuiet:
        options.quiet = true;
        break;
      case OptionId::kDryRun:
        options.dryRun = true;
        break;
      case OptionId::kRtf:
        options.rtf = true;
        break;
      case OptionId::kRtfEmbedded:
        options.rtfEmbedded = true;
        break;
      case OptionId::kHelp:
        options.help = true;
        break;
      case OptionId::kVersion:
        options.version = true;
        break;
      case OptionId::kThreads:
        return Threads(option, value);
      case OptionId::kCorner:
        return Corner(known, option, value);
    }
    return std::nullopt;
  }

  std::optional<std::string> Threads(const std::string& option, const std::string& value) {
    // Digits are tested apart so that the two errors differ: "-4" or "abc" is not a valid number
    // of threads, while 0, 257 or a number too large for 32 bits is out of range.
    const bool digits =
        !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return messages::BadThreads(option, value, kFewestThreads, kMostThreads);
    const std::optional<std::int32_t> threads = ParseNumber(value);
    if (!threads || *threads < kFewestThreads || *threads > kMostThreads) {
      return messages::ThreadsOutOfRange(option, value, kFewestThreads, kMostThreads);
    }
    parsed_.options.threads = *threads;
    return std::nullopt;
  }

  std::optional<std::string> Corner(const KnownOption& known, const std::string& option,
                                    const std::string& value) {
    // Both options of a corner fill this one slot, so "--hg 1,2 --hg-colour 255" is refused as
    // given twice.
    CornerSource& source = parsed_.options.corners[known.corner];
    if (!std::holds_alternative<std::monostate>(source)) {
      return messages::CornerGivenTwice(
          std::string(engine::CornerName(static_cast<engine::Corner>(known.corner))));
    }
    if (known.colour) {
      if (!engine::IsColourText(value)) return messages::BadColour(option, value);
      source = value;
    } else if (const auto position = ParsePosition(value)) {
      source = *position;
    } else {
      return messages::BadPosition(option, value);
    }
    return std::nullopt;
  }

  // Held by reference: the arguments must outlive the parser, which ParseOptions uses up within
  // one expression.
  const std::vector<std::string>& args_;
  const std::vector<KnownOption> options_ = AllOptions();
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  std::vector<std::string> samples_;
  ParsedOptions parsed_;
};

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  return Parser(args).Parse();
}

}  // namespace pivex::cli
