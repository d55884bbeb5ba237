#include "cli/BatchRun.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/BatchFront.h"
#include "cli/Escaping.h"
#include "cli/Messages.h"
#include "cli/Signals.h"
#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/files/WorkFolder.h"
#include "engine/formats/PictureFile.h"
#include "engine/picture/Picture.h"
#include "engine/picture/PixelRead.h"
#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/series/SeriesNaming.h"
#include "engine/series/SeriesRun.h"
#include "report/RtfDocument.h"

namespace pivex::cli {

namespace {

constexpr const char* kDocumentName = "Pivex.rtf";

// The full path of the sample as a file dialog would return it: a relative
// name is taken from the current folder, its leading "./" dropped. Links and
// ".." are left as they stand.
std::string FullPath(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw engine::Failure(pivex::messages::CannotOpenFile(path));
    buffer.resize(buffer.size() * 2);
  }
  std::string folder(buffer.data());
  std::string_view rest(path);
  while (rest.starts_with("./")) {
    rest.remove_prefix(2);
    while (rest.starts_with('/')) rest.remove_prefix(1);
  }
  if (!folder.ends_with('/')) folder += '/';
  return folder + std::string(rest);
}

// The option that gives a corner's position: "--hg" and so on.
std::string PositionOption(engine::Corner corner) {
  std::string option = "--";
  for (const char c : engine::CornerName(corner)) option += static_cast<char>(c - 'A' + 'a');
  return option;
}

// The first corner position that lies outside the sample, as a usage error.
std::optional<std::string> PointOutside(const BatchOptions& options,
                                        const engine::Picture& sample) {
  for (const engine::Corner corner : engine::kCorners) {
    const auto* position =
        std::get_if<SamplePosition>(&options.corners[static_cast<std::size_t>(corner)]);
    if (position == nullptr) continue;
    if (position->x >= 0 && position->y >= 0 && position->x < sample.width() &&
        position->y < sample.height()) {
      continue;
    }
    return messages::PointOutsideSample(PositionOption(corner), position->x, position->y,
                                        sample.width(), sample.height());
  }
  return std::nullopt;
}

// The corner's X, Y and P texts as learning on the sample leaves them.
void LearnCorner(const engine::Picture& sample, const CornerSource& source, engine::Corner corner,
                 engine::CornerTexts& fields) {
  if (const auto* position = std::get_if<SamplePosition>(&source)) {
    fields.SetX(corner, std::to_string(position->x));
    fields.SetY(corner, std::to_string(position->y));
    fields.SetP(corner, engine::ColourText(engine::ReadPixel(sample, position->x, position->y)));
  } else if (const auto* colourText = std::get_if<std::string>(&source)) {
    fields.SetP(corner, *colourText);
  }
}

// Prints a failure about the file `path` (its name alone is shown, unless
// the message starts with it) and gives the failure's status.
ExitStatus ShowFailure(std::ostream& out, std::ostream& err, const std::string& path,
                       const engine::FailureMessage& message) {
  out.flush();
  const std::string text = engine::WithFullStop(message.text);
  const bool named = path.empty() || message.namesItsPicture;
  err << Escaped(named ? text : messages::NamedFailure(engine::FileNamePart(path), text)) << '\n';
  err.flush();
  return ExitStatus::kFailed;
}

// Runs `step`; a failure it throws is printed about `path()`.
template <typename Step, typename Path>
std::optional<ExitStatus> Guarded(std::ostream& out, std::ostream& err, Step&& step, Path&& path) {
  try {
    step();
    return std::nullopt;
  } catch (const std::exception&) {
    // A failure, memory, or anything else the system refused (a thread, a
    // lock).
    const engine::FailureMessage message = engine::MessageOf(std::current_exception());
    return ShowFailure(out, err, path(), message);
  }
}

}  // namespace

ExitStatus RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err,
                    ProgressLine* progress) {
  std::string samplePath;
  engine::Picture sample;
  // The sample's folder is opened once, before the sample is read: the
  // sample, the series and the document are all of that folder, wherever it
  // moves during the run.
  std::optional<engine::HeldWorkFolder> workFolder;
  if (auto failed = Guarded(
          out, err,
          [&] {
            samplePath = FullPath(options.sample);
            workFolder.emplace(engine::WorkDirectoryOf(samplePath));
            engine::LoadPicture(samplePath, sample);
          },
          [&] { return samplePath.empty() ? options.sample : samplePath; })) {
    return *failed;
  }
  if (const auto outside = PointOutside(options, sample)) {
    err << messages::UsageErrorText(*outside);
    return ExitStatus::kUsage;
  }

  const engine::SeriesNames names = engine::SeriesNamesOf(samplePath);
  engine::CornerTexts fields;
  for (const engine::Corner corner : engine::kCorners) {
    LearnCorner(sample, options.corners[static_cast<std::size_t>(corner)], corner, fields);
  }
  engine::ShownPicture shown;
  shown.Show(std::move(sample));

  // currentFilePath is the run's scratch space for the names it builds.
  std::string currentFilePath = samplePath;
  int processed = 0;
  {
    BatchFront front(out, progress, {options.quiet, options.dryRun});
    const engine::SeriesSettings settings{options.threads, options.dryRun};
    const auto failed = Guarded(
        out, err,
        [&] {
          processed = engine::RunSeries(names, shown, fields, front, currentFilePath, settings);
        },
        [&] {
          front.ClearProgress();
          return front.CurrentPicture();
        });
    if (failed) return *failed;
  }
  if (processed == 0) {
    out.flush();
    err << Escaped(messages::NoPicture(names.readPattern, names.workDirectory)) << '\n';
    return ExitStatus::kNoPicture;
  }

  if ((options.rtf || options.rtfEmbedded) && !options.dryRun) {
    const report::DocumentPictures pictures = options.rtfEmbedded
                                                  ? report::DocumentPictures::kEmbedded
                                                  : report::DocumentPictures::kImported;
    std::string message;
    if (auto failed = Guarded(
            out, err,
            [&] {
              message = report::CreateRtfDocument(true, names.workDirectory, names.writePattern,
                                                  currentFilePath, pictures);
            },
            [&] { return std::string(kDocumentName); })) {
      return *failed;
    }
    if (!options.quiet) out << Escaped(message) << '\n';
  }
  return CheckStandardOutput(out, STDOUT_FILENO, err);
}

ExitStatus CheckStandardOutput(std::ostream& out, int outFd, std::ostream& err) {
  out.flush();
  if (out || ReaderGone(outFd)) return ExitStatus::kDone;
  err << messages::NamedFailure(messages::kStandardOutput,
                                engine::WithFullStop(pivex::messages::kStreamWriteError))
      << '\n';
  err.flush();
  return ExitStatus::kFailed;
}

}  // namespace pivex::cli
