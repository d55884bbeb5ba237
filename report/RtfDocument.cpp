#include "report/RtfDocument.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/base/Failure.h"
#include "engine/base/Interruption.h"
#include "engine/base/Messages.h"
#include "engine/files/FileWrite.h"
#include "engine/files/RegularFile.h"
#include "engine/files/TemporaryFiles.h"
#include "engine/files/WorkFolder.h"
#include "engine/series/SeriesNaming.h"
#include "report/EmbeddedPicture.h"
#include "report/RtfText.h"

namespace pivex::report {

namespace {

// A4 paper, the margins, French, Times New Roman and Arial; it opens the
// group "{\f1\fs28 " (Arial, 14 points) that holds the whole body.
constexpr std::string_view kHeader =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f1)"
    R"(\fswiss Arial;}}\paperw11906\paperh16838\margl1600\margr1600\margt567\margb993 )"
    R"(\deftab708\widowctrl\ftnbj\aenddoc\hyphhotz425\formshade\viewkind1\viewscale100)"
    R"(\pgbrdrhead\pgbrdrfoot \fet0\sectd\linex0\headery709\footery709\colsx0\endnhere)"
    R"(\sectdefaultcl {\*\pnseclvl1\pnucrm\pnstart1\pnindent720\pnhang{\pntxta .}}\pard)"
    R"(\plain \widctlpar\adjustright \fs20\lang1036\cgrid {\f1\fs28 )";

// An import field around a JPEG name without folder, and its empty result.
constexpr std::string_view kFieldStart = R"({{\field\fldpriv{\*\fldinst{\\import )";
constexpr std::string_view kResultStart = R"(}}{\fldrslt )";
constexpr std::string_view kFieldEnd = R"(}}} )";

constexpr std::string_view kParagraph = R"(\par)";
constexpr std::string_view kNextEntry = R"(\par )";
constexpr std::string_view kClosing = R"(\par }})";
constexpr std::string_view kLineEnd = "\r\n";

std::string CroppedJpegName(const std::string& workDirectory, const std::string& writePattern,
                            int number) {
  return engine::NumberedName(workDirectory, writePattern, number, ".jpg");
}

void Put(const engine::ByteSink& sink, std::string_view text) {
  sink(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The entry of a number whose JPEG exists at `path`; false when it does not.
bool PutEntry(const engine::ByteSink& sink, const std::string& path, DocumentPictures pictures) {
  if (!engine::IsRegularFile(path)) return false;
  if (pictures == DocumentPictures::kEmbedded) {
    // Opening does not wait, whatever the file turned into since its
    // existence test; a file gone or turned into something else meanwhile has
    // no picture.
    const std::optional<engine::RegularFile> jpeg = engine::OpenRegularFile(path);
    if (!jpeg) return false;
    // The picture stands on its own in the paragraph, not as a field's
    // result: some readers drop every field that is not a link, result and
    // all, and every reader shows a picture outside a field.
    if (WriteEmbeddedJpeg(jpeg->descriptor.get(), sink)) return true;
    // A file without a picture (an empty crop) keeps the field that names
    // it, as in the imported form.
  }
  Put(sink, kFieldStart);
  Put(sink, RtfText(engine::FileNamePart(path)));
  Put(sink, kResultStart);
  Put(sink, kFieldEnd);
  return true;
}

}  // namespace

int FindLastCroppedNumber(const std::string& workDirectory, const std::string& writePattern,
                          std::string& currentFilePath) {
  int last = 0;
  for (int number = engine::kFirstSeriesNumber; number <= engine::kLastSeriesNumber; ++number) {
    currentFilePath = CroppedJpegName(workDirectory, writePattern, number);
    if (engine::IsRegularFile(currentFilePath)) last = number;
  }
  return last;
}

void WriteDocument(const engine::ByteSink& sink, const std::string& workDirectory,
                   const std::string& writePattern, int last, std::string& currentFilePath,
                   DocumentPictures pictures) {
  last = std::clamp(last, engine::kFirstSeriesNumber, engine::kLastSeriesNumber);
  for (int number = 1; number <= last; ++number) {
    Put(sink, number == 1 ? kHeader : kNextEntry);
    // Tested afresh: a JPEG gone since the scan gets its number as text.
    currentFilePath = CroppedJpegName(workDirectory, writePattern, number);
    if (!PutEntry(sink, currentFilePath, pictures)) {
      Put(sink, std::to_string(number));
      Put(sink, " ");
    }
    Put(sink, kLineEnd);
    Put(sink, kParagraph);
    Put(sink, kLineEnd);
  }
  Put(sink, kClosing);
  Put(sink, kLineEnd);
}

std::string BuildDocument(const std::string& workDirectory, const std::string& writePattern,
                          int last, std::string& currentFilePath, DocumentPictures pictures) {
  std::string document;
  WriteDocument(
      [&](std::span<const std::uint8_t> bytes) { document.append(bytes.begin(), bytes.end()); },
      workDirectory, writePattern, last, currentFilePath, pictures);
  return document;
}

std::string CreateRtfDocument(bool sampleSelected, const std::string& workDirectory,
                              const std::string& writePattern, std::string& currentFilePath,
                              DocumentPictures pictures) {
  if (!sampleSelected) return messages::kNoFileCreated;
  // The folder is opened once: the document is made of the crop files of
  // that folder, and written there, wherever it moves meanwhile.
  const engine::HeldWorkFolder workFolder(workDirectory);
  const int last = FindLastCroppedNumber(workDirectory, writePattern, currentFilePath);
  if (last == 0) return messages::kNoCroppedFileFound;

  // What a writer killed in this folder left goes first.
  engine::RemoveAbandonedTemporaries(workDirectory);
  // Joined as the numbered names are: the root folder gives "//Pivex.rtf".
  const std::string documentPath = workDirectory + "/Pivex.rtf";
  // A picture that cannot be read is told as such; whatever went wrong with
  // the document itself, the user is told that it could not be created. The
  // old document is still whole either way.
  bool writeFailed = false;
  std::optional<std::string> readFailure;
  try {
    engine::StreamFileReplacing(documentPath, [&](const engine::ByteSink& sink) {
      const engine::ByteSink document = [&](std::span<const std::uint8_t> bytes) {
        try {
          sink(bytes);
        } catch (const engine::Failure&) {
          writeFailed = true;
          throw;
        }
      };
      try {
        WriteDocument(document, workDirectory, writePattern, last, currentFilePath, pictures);
      } catch (const engine::Failure& failure) {
        if (!writeFailed) readFailure = failure.what();
        throw;
      }
    });
  } catch (const engine::Interrupted&) {
    throw;  // a signal stopped the program, not the document
  } catch (const engine::Failure&) {
    if (readFailure) throw engine::Failure(*readFailure);
    // The command's scratch path ends on the last number's name, as when the
    // whole document was made before the file failed.
    currentFilePath = CroppedJpegName(workDirectory, writePattern, last);
    throw engine::Failure(messages::CannotCreateFile(documentPath));
  }
  return messages::DocumentCreated(documentPath);
}

}  // namespace pivex::report
