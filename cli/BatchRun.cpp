#include "cli/BatchRun.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/BatchFront.h"
#include "cli/Signals.h"
#include "engine/BmpReader.h"
#include "engine/CornerFields.h"
#include "engine/Failure.h"
#include "engine/Messages.h"
#include "engine/Picture.h"
#include "engine/PixelRead.h"
#include "engine/SeriesNaming.h"
#include "engine/SeriesRun.h"
#include "engine/ShownPicture.h"
#include "report/RtfDocument.h"

namespace pivex::cli {

namespace {

// The full path of the sample as a file dialog would return it: a relative
// name is taken from the current folder, its leading "./" dropped. Links and
// ".." are left as they stand.
std::string FullPath(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw engine::Failure(messages::CannotOpenFile(path));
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

}  // namespace

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err, bool progressBar) {
  std::string currentFilePath = FullPath(options.sample);
  engine::Picture sample = engine::LoadBmp(currentFilePath);
  const std::string prefix = engine::Prefix(engine::FileNamePart(currentFilePath));
  const engine::SeriesNames names{engine::WorkDirectoryOf(currentFilePath),
                                  engine::ReadPattern(prefix), engine::WritePattern(prefix)};

  engine::CornerTexts fields;
  for (const engine::Corner corner : engine::kCorners) {
    LearnCorner(sample, options.corners[static_cast<std::size_t>(corner)], corner, fields);
  }
  engine::ShownPicture shown;
  shown.Show(std::move(sample));

  int processed = 0;
  {
    BatchFront front(out, err, progressBar);
    processed = engine::RunSeries(names, shown, fields, front, currentFilePath);
  }
  if (options.rtf) {
    out << report::CreateRtfDocument(true, names.workDirectory, names.writePattern, currentFilePath)
        << '\n';
  }
  out.flush();
  // A reader that went away (pivex-batch … | head -1) ended the printing
  // only: the run's outcome stands.
  if (!out && !ReaderGone(STDOUT_FILENO)) throw engine::Failure(messages::kStreamWriteError);
  return processed;
}

}  // namespace pivex::cli
