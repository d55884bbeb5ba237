#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/RunMemory.h"
#include "engine/crop/Crop.h"
#include "engine/files/FileWrite.h"
#include "engine/picture/Picture.h"
#include "engine/picture/ShownPicture.h"

namespace pivex::engine {
inline namespace crop {

// Writes the two crop files of the shown area: the crop file in the format
// the picture was read from, with that format's crop extension
// (formats/PictureFile.h: cropBaseName + ".bmp" in the picture's own BMP
// format, or ".png" in its PNG format for a picture read from a PNG file),
// then cropBaseName + ".jpg". A zero width or height
// gives two empty files. A negative width, or a negative height with a
// positive width, fails with "Ressources système insuffisantes" before any
// file is created.
void WriteCropFiles(const ShownPicture& shown, const std::string& cropBaseName);

// Makes the two crop files of the shown area and drops their bytes: fails
// as WriteCropFiles would, short of the file system, and writes nothing.
void TryCropFiles(const ShownPicture& shown);

// The JPEG file, encoded before its file is created, so that an encoder
// failure leaves no file behind. The bytes are kept in memory while they stay
// within a few megabytes; a larger file is encoded again, straight into the
// file, when it is written, so that memory stays bounded whatever the
// picture. The bitmap must stay unchanged from Encode to Write.
class JpegCropFile {
 public:
  static constexpr std::size_t kInMemoryBytes = kJpegInMemoryBytes;
  explicit JpegCropFile(std::size_t inMemoryBytes = kInMemoryBytes)
      : inMemoryBytes_(inMemoryBytes) {}

  // The JPEG file of `area` (inside the bitmap). Fails as the encoder does.
  void Encode(const Picture& bitmap, const PixelArea& area);
  void Write(const std::string& path) const;

 private:
  std::size_t inMemoryBytes_;
  const Picture* bitmap_ = nullptr;
  PixelArea area_;
  bool inMemory_ = false;
  std::vector<std::uint8_t> bytes_;
};

// The JPEG file of a crop made ahead of the crop, from the picture still
// whole: the bytes WriteCropFiles writes once `rect` is applied to it. False,
// with nothing to use, when the rectangle is not wholly inside the picture
// with a size of 1 or more, when the bytes outgrow `mostBytes`, when the
// encoder fails or when `stop` turns true meanwhile: the file is then made
// the usual way, which meets the same failure at its place.
bool EncodeJpegCropAhead(const Picture& bitmap, const CropRect& rect, std::size_t mostBytes,
                         std::vector<std::uint8_t>& bytes, const std::atomic<bool>& stop);

// The crop file of a picture whose format makes it ahead (CropMadeAhead: a
// picture read from a PNG file), made ahead of the crop from the picture
// still whole: the bytes WriteCropFiles writes once `rect` is applied to it.
// False, with nothing to use, when the picture's format does not make it
// ahead, when its files cannot be written from the picture whole
// (WritableFromWhole), when the bytes outgrow `mostBytes`, when the encoder
// fails or when `stop` turns true meanwhile: the file is then made the
// usual way, which meets the same failure at its place.
bool EncodeCropAhead(const Picture& bitmap, const CropRect& rect, std::size_t mostBytes,
                     std::vector<std::uint8_t>& bytes, const std::atomic<bool>& stop);

// EncodeCropAhead under the name the series look-ahead calls it by.
inline bool EncodePngCropAhead(const Picture& bitmap, const CropRect& rect, std::size_t mostBytes,
                               std::vector<std::uint8_t>& bytes, const std::atomic<bool>& stop) {
  return EncodeCropAhead(bitmap, rect, mostBytes, bytes, stop);
}

// Whether the files of the crop `rect` can be written from the picture still
// whole (WriteAreaCropFiles): the rectangle lies wholly inside it with a size
// of 1 or more each way, and its left column starts on a byte.
bool WritableFromWhole(const Picture& bitmap, const CropRect& rect);

// The two files WriteCropFiles writes once `rect` is applied to the picture,
// written from the picture still whole, its pixels left where they are
// (WritableFromWhole must hold): the crop file in the picture's format from
// the area's rows, or from `cropAhead` when its format makes it ahead and it
// was (EncodeCropAhead), then the JPEG file, from `jpegAhead` when it was
// made ahead (EncodeJpegCropAhead).
void WriteAreaCropFiles(const Picture& bitmap, const CropRect& rect,
                        const std::string& cropBaseName, const std::vector<std::uint8_t>* jpegAhead,
                        const std::vector<std::uint8_t>* cropAhead = nullptr);

// The two crop files of a crop, written ahead of their turn into new files
// that take their names only then (CommitCropFilesAhead): until then nothing
// of them is seen in the folder, and dropped they leave nothing behind.
struct CropFilesAhead {
  std::string cropPath;  // in the picture's format
  std::string jpegPath;
  std::unique_ptr<FileReplacement> crop;
  std::unique_ptr<FileReplacement> jpeg;

  bool ready() const { return crop != nullptr && jpeg != nullptr; }
};

// Writes the two files WriteAreaCropFiles writes for `rect` into `files`,
// each whole but without its name. False, with nothing kept, when the files
// cannot be written from the picture whole (WritableFromWhole), when a file
// cannot be made or written, when an encoder fails or when `stop` turns true
// meanwhile: the files are then written the usual way, which meets the same
// failure at its place.
bool WriteCropFilesAhead(const Picture& bitmap, const CropRect& rect,
                         const std::string& cropBaseName, CropFilesAhead& files,
                         const std::atomic<bool>& stop);

// Gives the files written ahead their names: the crop file, then the JPEG
// file, as WriteAreaCropFiles writes them; failures as FileReplacement's
// Commit. `files` must be ready.
void CommitCropFilesAhead(CropFilesAhead& files);

}  // namespace crop
}  // namespace pivex::engine
