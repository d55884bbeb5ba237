/*
 * Turns the argument list into a BatchOptions or into one usage error text, and reads no file on
 * the way. ParseOptions makes a Parser for a single pass: Parse hands dashed arguments to Long or
 * Short, which set fields of parsed_ and move next_ past a value they take from the following
 * argument. The first error ends the pass. What depends on the whole line, such as the number of
 * samples and the edges that the corners cover, is checked after the last argument, so the order
 * of options and sample doesn't matter.
 */
#include "cli/BatchOptions.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>
#include <utility>

#include "cli/Messages.h"
#include "engine/CornerFields.h"

namespace pivex::cli {

namespace {

// A signed decimal number taking the whole text, within 32 bits.
std::optional<std::int32_t> ParseNumber(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so the plus is removed by hand. What follows
  // must not be a minus, or "+-5" would be read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The stop test refuses trailing text: "12a" parses as 12 but stops at the "a". A number beyond
  // 32 bits gives an error, not a clipped value.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Splits at the first comma, so "3,4,5" fails on the second half, "4,5". Negative numbers pass
// here, since the sample's size isn't known yet; RunBatch refuses them once the picture is loaded.
std::optional<SamplePosition> ParsePosition(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = ParseNumber(text.substr(0, comma));
  const auto y = ParseNumber(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return SamplePosition{*x, *y};
}

// The corner of "--hg", "--hd-colour" and the like; whether the colour form.
struct CornerOption {
  // The engine::Corner value as a number, which is also the corner's place in
  // BatchOptions::corners.
  std::size_t index = 0;
  bool colour = false;
};

std::optional<CornerOption> FindCornerOption(std::string_view name) {
  for (const engine::Corner corner : engine::kCorners) {
    std::string option = "--";
    // Lowers the letter by arithmetic, which holds for A to Z only: 'H' - 'A' + 'a' is 'h'.
    // PositionOption in BatchRun.cpp spells the option the same way for its error.
    for (const char c : engine::CornerName(corner)) option += static_cast<char>(c - 'A' + 'a');
    const auto index = static_cast<std::size_t>(corner);
    if (name == option) return CornerOption{index, false};
    if (name == option + "-colour") return CornerOption{index, true};
  }
  return std::nullopt;
}

// The options keep their defaults here: whatever was read before the error is dropped.
ParsedOptions UsageError(std::string message) {
  ParsedOptions parsed;
  parsed.usageError = std::move(message);
  return parsed;
}

// std::monostate is the variant's first alternative, so a corner that no option touched holds it
// by default.
bool Given(const BatchOptions& options, engine::Corner corner) {
  return !std::holds_alternative<std::monostate>(options.corners[static_cast<std::size_t>(corner)]);
}

// The edges that no corner given lies on, or nothing.
std::optional<std::string> MissingEdges(const BatchOptions& options) {
  using engine::Corner;
  // Each corner lies on two edges, so two opposite ones are enough: HG covers left and top, BD
  // right and bottom. HG with HD leaves the bottom edge missing.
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

// The reading of one command line, argument by argument.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParsedOptions Parse() {
    for (next_ = 0; next_ < args_.size();) {
      // next_ moves on before the argument is handled, so that Long and Short find a possible
      // value at next_.
      const std::string& arg = args_[next_++];
      std::optional<std::string> error;
      // A lone "-" counts as a sample name, as does everything after "--", even "-q".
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
    // Comes before the sample and corner checks, so "--help" alone succeeds. A bad option
    // elsewhere on the line has already returned its error by then.
    if (options.help || options.version) return parsed_;
    if (samples_.empty()) return UsageError(messages::kNoSample);
    if (samples_.size() > 1) return UsageError(messages::kSeveralSamples);
    if (auto missing = MissingEdges(options)) return UsageError(std::move(*missing));
    options.sample = samples_.front();
    return parsed_;
  }

 private:
  // "--name", "--name=value" or "--name value".
  // NOLINTNEXTLINE(readability-function-cognitive-complexity): the forms side by side
  std::optional<std::string> Long(const std::string& arg) {
    BatchOptions& options = parsed_.options;
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // An empty value after "=" is still a value: "--hg=" gives "", not the next argument, and then
    // fails as a position.
    const std::optional<std::string> inlineValue =
        equals == std::string::npos ? std::nullopt : std::optional(arg.substr(equals + 1));

    bool* flag = name == "--quiet"          ? &options.quiet
                 : name == "--rtf"          ? &options.rtf
                 : name == "--rtf-embedded" ? &options.rtfEmbedded
                 : name == "--help"         ? &options.help
                 : name == "--version"      ? &options.version
                 : name == "--dry-run"      ? &options.dryRun
                                            : nullptr;
    if (flag != nullptr) {
      if (inlineValue) return messages::UnknownOption(arg);
      *flag = true;
      return std::nullopt;
    }
    const std::optional<CornerOption> corner = FindCornerOption(name);
    if (!corner && name != "--threads") return messages::UnknownOption(arg);
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (next_ < args_.size()) {
      // The next argument is taken whatever it looks like, which lets "--hg-colour -1" work. It
      // also means that "--hg --quiet" reads "--quiet" as the position.
      value = args_[next_++];
    } else {
      return messages::MissingValue(name);
    }
    // Without a corner the name can only be "--threads", since any other was refused above.
    if (!corner) return Threads(name, value);
    return Corner(name, *corner, value);
  }

  // "-q", "-qn", "-j2", "-j 2", "-qj2".
  std::optional<std::string> Short(const std::string& arg) {
    BatchOptions& options = parsed_.options;
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      bool* flag = letter == 'q'   ? &options.quiet
                   : letter == 'n' ? &options.dryRun
                   : letter == 'h' ? &options.help
                   : letter == 'V' ? &options.version
                                   : nullptr;
      if (flag != nullptr) {
        *flag = true;
        continue;
      }
      if (letter != 'j') return messages::UnknownOption(std::string("-") + letter);
      // The letter j ends the group, because the rest of the argument is its value: "-qj2" sets
      // quiet, then reads "2". With nothing left, the next argument serves.
      if (at + 1 < arg.size()) return Threads("-j", arg.substr(at + 1));
      if (next_ < args_.size()) return Threads("-j", args_[next_++]);
      return messages::MissingValue("-j");
    }
    return std::nullopt;
  }

  std::optional<std::string> Threads(const std::string& option, const std::string& value) {
    const std::optional<std::int32_t> threads = ParseNumber(value);
    // ParseNumber accepts a plus sign, so it is refused here. Zero is refused too, as it is the
    // field's default and stands for the machine's cores.
    if (!threads || *threads < 1 || value.starts_with('+')) {
      return messages::BadThreads(option, value);
    }
    parsed_.options.threads = *threads;
    return std::nullopt;
  }

  std::optional<std::string> Corner(const std::string& name, const CornerOption& corner,
                                    const std::string& value) {
    CornerSource& source = parsed_.options.corners[corner.index];
    // Both forms fill the same slot, so "--hg 1,2 --hg-colour 255" is a repeat as well. Flags and
    // the thread count may be repeated.
    if (!std::holds_alternative<std::monostate>(source)) {
      return messages::CornerGivenTwice(
          std::string(engine::CornerName(static_cast<engine::Corner>(corner.index))));
    }
    if (corner.colour) {
      source = value;
    } else if (const auto position = ParsePosition(value)) {
      source = *position;
    } else {
      return messages::BadPosition(name, value);
    }
    return std::nullopt;
  }

  // A reference, not a copy: the vector must outlive the Parser, as it does in ParseOptions.
  const std::vector<std::string>& args_;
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
