/*
 * Picks the BMP or PNG code for a picture through a two-row table of function pointers. Loading
 * chooses the row by the file name's ending, and the crop functions choose it by what the loaded
 * picture's format records, so a renamed picture's path plays no part once it is loaded. Both
 * searches take the first match and fall back on the first row.
 */
#include "engine/formats/PictureFile.h"

#include <array>
#include <cstddef>

#include "engine/formats/bmp/BmpReader.h"
#include "engine/formats/bmp/BmpWriter.h"
#include "engine/formats/png/PngReader.h"
#include "engine/formats/png/PngWriter.h"

namespace pivex::engine {
inline namespace formats {

namespace {

// `end` must be in small letters, since only `text` is folded, and only A to Z: "A.BMP" matches
// ".bmp". The length test keeps the subtraction below from wrapping.
bool EndsWithInAnyCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  const std::string_view tail = text.substr(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

const std::array<PictureFileFormat, 2> kRows = {{
    {
        ".bmp",
        ".bmp",
        "Bmp",
        [](const std::string& path, Picture& picture, const PictureGate& fits) {
          return LoadBmp(path, picture, fits);
        },
        [](const PictureFormat& format) { return !format.png.present; },
        [](const Picture& picture, const PixelArea& area) -> CropEncoder {
          // The encoder is built here, before any sink is given, and the function owns it.
          // std::function needs it copyable, and Write const.
          return
              [encoder = BmpEncoder(picture, area)](const ByteSink& sink) { encoder.Write(sink); };
        },
        false,
    },
    {
        ".png",
        ".png",
        "Png",
        [](const std::string& path, Picture& picture, const PictureGate& fits) {
          return LoadPng(path, picture, fits);
        },
        [](const PictureFormat& format) { return format.png.present; },
        [](const Picture& picture, const PixelArea& area) -> CropEncoder {
          return
              [encoder = PngEncoder(picture, area)](const ByteSink& sink) { encoder.Write(sink); };
        },
        true,
    },
}};

}  // namespace

const std::span<const PictureFileFormat> kPictureFileFormats = kRows;

const PictureFileFormat& FormatOfName(std::string_view path) {
  for (const PictureFileFormat& format : kPictureFileFormats) {
    if (EndsWithInAnyCase(path, format.extension)) return format;
  }
  return kPictureFileFormats.front();
}

const PictureFileFormat& FormatOf(const Picture& picture) {
  for (const PictureFileFormat& format : kPictureFileFormats) {
    if (format.holds(picture.format())) return format;
  }
  // Not reached with the present rows, whose `holds` tests are opposites.
  return kPictureFileFormats.front();
}

void LoadPicture(const std::string& path, Picture& picture) {
  // The null gate becomes an empty function, which tests false.
  LoadPicture(path, picture, nullptr);
}

bool LoadPicture(const std::string& path, Picture& picture, const PictureGate& fits) {
  return FormatOfName(path).load(path, picture, fits);
}

const char* CropExtension(const Picture& picture) {
  return FormatOf(picture).cropExtension;
}

bool CropMadeAhead(const Picture& picture) {
  return FormatOf(picture).cropMadeAhead;
}

}  // namespace formats
}  // namespace pivex::engine
