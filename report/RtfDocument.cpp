#include "report/RtfDocument.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/Failure.h"
#include "engine/FileWrite.h"
#include "engine/Interruption.h"
#include "engine/Messages.h"
#include "engine/SeriesNaming.h"
#include "report/RtfText.h"

namespace pivex::report {

namespace {

constexpr int kLastSeriesNumber = 99;

// A4 paper, the margins, French, Times New Roman and Arial; it opens the
// group "{\f1\fs28 " (Arial, 14 points) that holds the whole body.
constexpr std::string_view kHeader =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f1)"
    R"(\fswiss Arial;}}\paperw11906\paperh16838\margl1600\margr1600\margt567\margb993 )"
    R"(\deftab708\widowctrl\ftnbj\aenddoc\hyphhotz425\formshade\viewkind1\viewscale100)"
    R"(\pgbrdrhead\pgbrdrfoot \fet0\sectd\linex0\headery709\footery709\colsx0\endnhere)"
    R"(\sectdefaultcl {\*\pnseclvl1\pnucrm\pnstart1\pnindent720\pnhang{\pntxta .}}\pard)"
    R"(\plain \widctlpar\adjustright \fs20\lang1036\cgrid {\f1\fs28 )";

// An import field around a JPEG name without folder.
constexpr std::string_view kFieldStart = R"({{\field\fldpriv{\*\fldinst{\\import )";
constexpr std::string_view kFieldEnd = R"(}}{\fldrslt }}} )";

constexpr std::string_view kParagraph = R"(\par)";
constexpr std::string_view kNextEntry = R"(\par )";
constexpr std::string_view kClosing = R"(\par }})";
constexpr std::string_view kLineEnd = "\r\n";

std::string CroppedJpegName(const std::string& workDirectory, const std::string& writePattern,
                            int number) {
  return engine::NumberedName(workDirectory, writePattern, number, ".jpg");
}

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void AddLine(std::string& document, std::string_view line) {
  document += line;
  document += kLineEnd;
}

}  // namespace

int FindLastCroppedNumber(const std::string& workDirectory, const std::string& writePattern,
                          std::string& currentFilePath) {
  int last = 0;
  for (int number = 1; number <= kLastSeriesNumber; ++number) {
    currentFilePath = CroppedJpegName(workDirectory, writePattern, number);
    if (IsRegularFile(currentFilePath)) last = number;
  }
  return last;
}

std::string BuildDocument(const std::string& workDirectory, const std::string& writePattern,
                          int last, std::string& currentFilePath) {
  last = std::clamp(last, 1, kLastSeriesNumber);
  std::string document;
  std::string entry(kHeader);
  for (int number = 1; number <= last; ++number) {
    // Tested afresh: a JPEG gone since the scan gets its number as text.
    currentFilePath = CroppedJpegName(workDirectory, writePattern, number);
    if (IsRegularFile(currentFilePath)) {
      entry += kFieldStart;
      entry += RtfText(engine::FileNamePart(currentFilePath));
      entry += kFieldEnd;
    } else {
      entry += std::to_string(number);
      entry += ' ';
    }
    AddLine(document, entry);
    AddLine(document, kParagraph);
    entry = kNextEntry;
  }
  AddLine(document, kClosing);
  return document;
}

std::string CreateRtfDocument(bool sampleSelected, const std::string& workDirectory,
                              const std::string& writePattern, std::string& currentFilePath) {
  if (!sampleSelected) return messages::kNoFileCreated;
  const int last = FindLastCroppedNumber(workDirectory, writePattern, currentFilePath);
  if (last == 0) return messages::kNoCroppedFileFound;

  const std::string document = BuildDocument(workDirectory, writePattern, last, currentFilePath);
  // Joined as the numbered names are: the root folder gives "//Pivex.rtf".
  const std::string documentPath = workDirectory + "/Pivex.rtf";
  try {
    engine::WriteFileReplacing(
        documentPath,
        std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
  } catch (const engine::Interrupted&) {
    throw;  // a signal stopped the program, not the document
  } catch (const engine::Failure&) {
    // Whatever went wrong, the old document is still whole; the user is told
    // that the document could not be created.
    throw engine::Failure(messages::CannotCreateFile(documentPath));
  }
  return messages::DocumentCreated(documentPath);
}

}  // namespace pivex::report
