#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/ByteSink.h"
#include "engine/picture/Picture.h"
#include "engine/picture/PictureGate.h"

// The picture file formats, in one table: what a format is, the rest of the
// program asks here. Each format has its folder beside this file (bmp/,
// png/; jpeg/ holds the JPEG writer, whose file every crop has besides the
// crop file of its own format) and one row in kPictureFileFormats: how a
// sample's name is recognised, the extensions of the series' pictures and of
// the crop file, the loader (which reads the decoded size from the file's
// header before it takes memory for it), the crop file's encoder, and
// whether the crop file is made ahead. Adding a third format is a folder
// here and a row in the table.
namespace pivex::engine {
inline namespace formats {

// The crop file of an area of a picture, once checked: hands the file's
// bytes to a sink, as often as asked. The picture must outlive it, unchanged.
using CropEncoder = std::function<void(const ByteSink&)>;

struct PictureFileFormat {
  // The extension of the series' pictures, in small letters, with its dot:
  // a sample whose name ends in it, in any letter case, is of this format,
  // and the series' patterns end in it in capitals ("ECRANxx.BMP": three
  // letters, as the patterns' numbered names take them).
  const char* extension;
  // The extension of the crop file of a picture of this format.
  const char* cropExtension;
  // Its entry in the window's file dialog, before the extension's pattern.
  const char* dialogName;
  // Loads a file of this format into `picture`, once `fits` (when given)
  // agrees to the bytes the picture decodes to, read from the file's header
  // (with what its load holds beside them: a PNG's samples or data, PngReader.h);
  // false, `picture` as it was, when `fits` turns it down. Fails as the
  // format's reader does, `picture` left empty.
  bool (*load)(const std::string& path, Picture& picture, const PictureGate& fits);
  // Whether a picture of that format was loaded from a file of this format:
  // its crop file is then of this format.
  bool (*holds)(const PictureFormat& format);
  // The crop file of `area` (inside the picture and, for pixels of fewer
  // than 8 bits, starting on a byte; the top-left corner and a size of 0
  // give no bytes), checked before any byte: fails with "Ressources système
  // insuffisantes" when the area cannot be written in this format.
  CropEncoder (*cropEncoder)(const Picture& picture, const PixelArea& area);
  // Whether the crop file is made ahead of the crop, as the JPEG file is
  // (EncodeCropAhead): where its encoding is a large step of a run, which
  // the look-ahead's threads then share. Otherwise it is written from the
  // picture's rows as the crop is written.
  bool cropMadeAhead;
};

// Every format, the first (BMP) the one of any name no other row claims.
extern const std::span<const PictureFileFormat> kPictureFileFormats;

// The format of a file by its name: the row whose extension the name ends
// in, in any letter case; the first row (BMP) when none does.
const PictureFileFormat& FormatOfName(std::string_view path);

// The format a picture was loaded from, which its crop file keeps.
const PictureFileFormat& FormatOf(const Picture& picture);

// Loads the picture file at `path` with the reader its name calls for
// (FormatOfName), failing as that reader does.
void LoadPicture(const std::string& path, Picture& picture);

// Loads as LoadPicture does, once `fits` (when given) agrees to the bytes
// the picture decodes to, read from its file's header; a picture it turns
// down is not loaded, `picture` left as it was, and false returned.
bool LoadPicture(const std::string& path, Picture& picture, const PictureGate& fits);

// The extension of a picture's crop file: ".png" for a picture read from a
// PNG file, ".bmp" otherwise (FormatOf).
const char* CropExtension(const Picture& picture);

// Whether the crop file of a picture is made ahead besides its JPEG file
// (FormatOf, cropMadeAhead): a picture read from a PNG file's.
bool CropMadeAhead(const Picture& picture);

}  // namespace formats
}  // namespace pivex::engine
