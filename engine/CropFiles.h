#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/Picture.h"
#include "engine/ShownPicture.h"

namespace pivex::engine {

// Writes the two crop files of the shown area: cropBaseName + ".bmp" in the
// picture's own format, then cropBaseName + ".jpg". A zero width or height
// gives two empty files. A negative width, or a negative height with a
// positive width, fails with "Ressources système insuffisantes" before any
// file is created.
void WriteCropFiles(const ShownPicture& shown, const std::string& cropBaseName);

// Makes the two crop files of the shown area and drops their bytes: fails
// as WriteCropFiles would, short of the file system, and writes nothing.
void TryCropFiles(const ShownPicture& shown);

// The two halves of WriteCropFiles for a crop of 1 to the bitmap's size in
// each direction, for a run that makes them on two threads.

// The BMP file, written from the bitmap's rows; a failure of the crop itself
// comes before the file is created.
void WriteBmpCropFile(const Picture& bitmap, std::int32_t width, std::int32_t height,
                      const std::string& path);

// The JPEG file, encoded before its file is created, so that an encoder
// failure leaves no file behind. The bytes are kept in memory while they stay
// within a few megabytes; a larger file is encoded again, straight into the
// file, when it is written, so that memory stays bounded whatever the
// picture. The bitmap must stay unchanged from Encode to Write.
class JpegCropFile {
 public:
  static constexpr std::size_t kInMemoryBytes = std::size_t{16} << 20;
  explicit JpegCropFile(std::size_t inMemoryBytes = kInMemoryBytes)
      : inMemoryBytes_(inMemoryBytes) {}

  // Fails as the encoder does.
  void Encode(const Picture& bitmap, std::int32_t width, std::int32_t height);
  void Write(const std::string& path) const;

 private:
  std::size_t inMemoryBytes_;
  const Picture* bitmap_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool inMemory_ = false;
  std::vector<std::uint8_t> bytes_;
};

// The JPEG file of a crop made ahead of the crop, from the picture still
// whole: the bytes WriteCropFiles writes once `rect` is applied to it. False,
// with nothing to use, when the rectangle is not wholly inside the picture
// with a size of 1 or more, when the bytes outgrow
// JpegCropFile::kInMemoryBytes, when the encoder fails or when
// `stop` turns true meanwhile: the file is then made the usual way, which meets
// the same failure at its place.
bool EncodeJpegCropAhead(const Picture& bitmap, const CropRect& rect,
                         std::vector<std::uint8_t>& bytes, const std::atomic<bool>& stop);

// WriteCropFiles for a crop of 1 to the bitmap's size each way whose JPEG
// file was made ahead (EncodeJpegCropAhead): the BMP file from the bitmap's
// rows, then the JPEG file from `jpegBytes`.
void WriteCropFilesEncodedAhead(const ShownPicture& shown, const std::string& cropBaseName,
                                const std::vector<std::uint8_t>& jpegBytes);

}  // namespace pivex::engine
