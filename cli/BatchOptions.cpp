#include "cli/BatchOptions.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

#include "engine/CornerFields.h"
#include "engine/Messages.h"

namespace pivex::cli {

namespace {

// A signed decimal number taking the whole text, within 32 bits.
std::optional<std::int32_t> ParseNumber(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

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
  std::size_t index = 0;
  bool colour = false;
};

std::optional<CornerOption> FindCornerOption(std::string_view name) {
  for (const engine::Corner corner : engine::kCorners) {
    std::string option = "--";
    for (const char c : engine::CornerName(corner)) option += static_cast<char>(c - 'A' + 'a');
    const auto index = static_cast<std::size_t>(corner);
    if (name == option) return CornerOption{index, false};
    if (name == option + "-colour") return CornerOption{index, true};
  }
  return std::nullopt;
}

ParsedOptions UsageError(std::string message) {
  ParsedOptions parsed;
  parsed.usageError = std::move(message);
  return parsed;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  BatchOptions& options = parsed.options;
  std::vector<std::string> samples;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
      samples.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" or "--name value".
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const std::optional<std::string> inlineValue =
        equals == std::string::npos ? std::nullopt : std::optional(arg.substr(equals + 1));

    bool* flag = name == "--quiet"          ? &options.quiet
                 : name == "--rtf"          ? &options.rtf
                 : name == "--rtf-embedded" ? &options.rtfEmbedded
                 : name == "--help"         ? &options.help
                 : name == "--version"      ? &options.version
                                            : nullptr;
    if (flag != nullptr) {
      if (inlineValue) return UsageError(messages::UnknownOption(arg));
      *flag = true;
      continue;
    }
    const std::optional<CornerOption> corner = FindCornerOption(name);
    if (!corner) return UsageError(messages::UnknownOption(arg));
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return UsageError(messages::MissingValue(name));
    }
    CornerSource& source = options.corners[corner->index];
    if (!std::holds_alternative<std::monostate>(source)) {
      return UsageError(messages::CornerGivenTwice(
          std::string(engine::CornerName(static_cast<engine::Corner>(corner->index)))));
    }
    if (corner->colour) {
      source = value;
    } else if (const auto position = ParsePosition(value)) {
      source = *position;
    } else {
      return UsageError(messages::BadPosition(name, value));
    }
  }
  if (options.help || options.version) return parsed;
  if (samples.empty()) return UsageError(messages::kNoSample);
  if (samples.size() > 1) return UsageError(messages::kSeveralSamples);
  options.sample = samples.front();
  return parsed;
}

}  // namespace pivex::cli
