#include "engine/crop/CropFiles.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Interruption.h"
#include "engine/base/Messages.h"
#include "engine/files/FileWrite.h"
#include "engine/formats/PictureFile.h"
#include "engine/formats/jpeg/JpegWriter.h"

namespace pivex::engine {
inline namespace crop {

namespace {

// The shown area when it reaches past the bitmap: the bitmap's pixels (and
// low bytes) where they exist, zero bytes elsewhere.
const Picture& ExtendedCopy(const Picture& bitmap, std::int32_t width, std::int32_t height) {
  thread_local Picture copy;
  copy.Reset(bitmap.format(), width, height);
  const std::int32_t keptWidth = std::min(width, bitmap.width());
  const std::int32_t keptHeight = std::min(height, bitmap.height());
  if (keptWidth <= 0) return copy;
  const std::size_t bits = static_cast<std::size_t>(keptWidth) * bitmap.format().bitCount;
  const std::size_t wholeBytes = bits / 8;
  const unsigned tailBits = static_cast<unsigned>(bits % 8);
  const auto tailMask = static_cast<std::uint8_t>(0xFFu << (8 - tailBits));
  const std::size_t lowBytes = static_cast<std::size_t>(keptWidth) * bitmap.lowBytesPerPixel();
  for (std::int32_t y = 0; y < keptHeight; ++y) {
    std::memcpy(copy.row(y), bitmap.row(y), wholeBytes);
    if (tailBits != 0) copy.row(y)[wholeBytes] = bitmap.row(y)[wholeBytes] & tailMask;
    if (lowBytes != 0) std::memcpy(copy.lowRow(y), bitmap.lowRow(y), lowBytes);
  }
  return copy;
}

// A size the crop files cannot have fails before any file is made.
void CheckCropSize(std::int32_t width, std::int32_t height) {
  if (width < 0 || (height < 0 && width > 0)) throw Failure(messages::kSystemResources);
}

// The picture the crop files are encoded from: the bitmap itself when it
// holds the whole area.
const Picture& CroppedPicture(const ShownPicture& shown) {
  const Picture& bitmap = shown.bitmap;
  return shown.width <= bitmap.width() && shown.height <= bitmap.height()
             ? bitmap
             : ExtendedCopy(bitmap, shown.width, shown.height);
}

// Thrown by the sink of a JPEG file kept in memory that outgrows it, or that
// is no longer wanted: the encoding ends there. A standard exception, so that
// a front would still report one that escaped.
struct EncodingDropped : std::exception {};

// A crop file encoded into `bytes` by `encode`, which hands its bytes to the
// sink it is given; false, nothing kept, when it fails, when a stop is asked
// or when the file grows beyond `mostBytes`.
template <typename Encode>
bool EncodedAhead(std::size_t mostBytes, std::vector<std::uint8_t>& bytes,
                  const std::atomic<bool>& stop, Encode encode) {
  try {
    encode([&](std::span<const std::uint8_t> chunk) {
      if (stop.load(std::memory_order_relaxed) || bytes.size() + chunk.size() > mostBytes)
        throw EncodingDropped{};
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    });
    return true;
  } catch (...) {
    bytes.clear();
    return false;
  }
}

// Takes bytes and keeps none.
void Drop(std::span<const std::uint8_t>) {}

// The crop file of an area of the bitmap in its format (BMP or PNG), then
// its JPEG file, each from the bytes made ahead when there are some.
void WriteFilesOfArea(const Picture& bitmap, const PixelArea& area, const std::string& cropBaseName,
                      const std::vector<std::uint8_t>* jpegAhead,
                      const std::vector<std::uint8_t>* cropAhead) {
  const PictureFileFormat& format = FormatOf(bitmap);
  const std::string cropPath = cropBaseName + format.cropExtension;
  const std::string jpegPath = cropBaseName + ".jpg";
  if (cropAhead != nullptr && format.cropMadeAhead) {
    WriteFileReplacing(cropPath, *cropAhead);
  } else {
    // Checked before its file is created.
    const CropEncoder encoder = format.cropEncoder(bitmap, area);
    StreamFileReplacing(cropPath, encoder);
  }
  AfterBmpWritten(cropPath, jpegPath, [&] {
    if (jpegAhead != nullptr) {
      WriteFileReplacing(jpegPath, *jpegAhead);
      return;
    }
    // Its memory kept from one picture to the next.
    thread_local JpegCropFile jpeg;
    jpeg.Encode(bitmap, area);
    jpeg.Write(jpegPath);
  });
}

// The rectangle as an area, when it lies wholly inside the bitmap with a
// size of 1 or more each way.
std::optional<PixelArea> AreaInside(const Picture& bitmap, const CropRect& rect) {
  const std::int64_t width = std::int64_t{rect.right} - rect.left;
  const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
  if (rect.left < 0 || rect.top < 0 || width <= 0 || height <= 0 || rect.right > bitmap.width() ||
      rect.bottom > bitmap.height())
    return std::nullopt;
  return PixelArea{rect.left, rect.top, static_cast<std::int32_t>(width),
                   static_cast<std::int32_t>(height)};
}

}  // namespace

void JpegCropFile::Encode(const Picture& bitmap, const PixelArea& area) {
  bitmap_ = &bitmap;
  area_ = area;
  bytes_.clear();
  try {
    EncodeJpeg(bitmap, area, [this](std::span<const std::uint8_t> chunk) {
      if (bytes_.size() + chunk.size() > inMemoryBytes_) throw EncodingDropped{};
      bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    });
    inMemory_ = true;
  } catch (const EncodingDropped&) {
    bytes_.clear();
    inMemory_ = false;
  }
}

void JpegCropFile::Write(const std::string& path) const {
  if (inMemory_) {
    WriteFileReplacing(path, bytes_);
    return;
  }
  StreamFileReplacing(path, [this](const ByteSink& sink) { EncodeJpeg(*bitmap_, area_, sink); });
}

void WriteCropFiles(const ShownPicture& shown, const std::string& cropBaseName) {
  const std::int32_t width = shown.width;
  const std::int32_t height = shown.height;
  CheckCropSize(width, height);

  const std::string cropPath = cropBaseName + CropExtension(shown.bitmap);
  const std::string jpegPath = cropBaseName + ".jpg";
  if (width == 0 || height == 0) {
    WriteFileReplacing(cropPath, {});
    AfterBmpWritten(cropPath, jpegPath, [&] { WriteFileReplacing(jpegPath, {}); });
    return;
  }

  WriteFilesOfArea(CroppedPicture(shown), PixelArea{0, 0, width, height}, cropBaseName, nullptr,
                   nullptr);
}

bool EncodeJpegCropAhead(const Picture& bitmap, const CropRect& rect, std::size_t mostBytes,
                         std::vector<std::uint8_t>& bytes, const std::atomic<bool>& stop) {
  bytes.clear();
  const std::optional<PixelArea> area = AreaInside(bitmap, rect);
  if (!area) return false;
  return EncodedAhead(mostBytes, bytes, stop,
                      [&](const auto& sink) { EncodeJpeg(bitmap, *area, sink); });
}

bool EncodeCropAhead(const Picture& bitmap, const CropRect& rect, std::size_t mostBytes,
                     std::vector<std::uint8_t>& bytes, const std::atomic<bool>& stop) {
  bytes.clear();
  if (!CropMadeAhead(bitmap) || !WritableFromWhole(bitmap, rect)) return false;
  return EncodedAhead(mostBytes, bytes, stop, [&](const auto& sink) {
    FormatOf(bitmap).cropEncoder(bitmap, *AreaInside(bitmap, rect))(sink);
  });
}

bool WritableFromWhole(const Picture& bitmap, const CropRect& rect) {
  return AreaInside(bitmap, rect) &&
         static_cast<std::int64_t>(rect.left) * bitmap.format().bitCount % 8 == 0;
}

void WriteAreaCropFiles(const Picture& bitmap, const CropRect& rect,
                        const std::string& cropBaseName, const std::vector<std::uint8_t>* jpegAhead,
                        const std::vector<std::uint8_t>* cropAhead) {
  const std::optional<PixelArea> area = AreaInside(bitmap, rect);
  if (!area) throw Failure(messages::kSystemResources);
  WriteFilesOfArea(bitmap, *area, cropBaseName, jpegAhead, cropAhead);
}

bool WriteCropFilesAhead(const Picture& bitmap, const CropRect& rect,
                         const std::string& cropBaseName, CropFilesAhead& files,
                         const std::atomic<bool>& stop) {
  files = CropFilesAhead();
  if (!WritableFromWhole(bitmap, rect)) return false;
  const PixelArea area = *AreaInside(bitmap, rect);
  const PictureFileFormat& format = FormatOf(bitmap);
  // Each chunk is handed on while no stop is asked.
  const auto stoppable = [&stop](const ByteSink& sink) {
    return [&stop, &sink](std::span<const std::uint8_t> chunk) {
      if (stop.load(std::memory_order_relaxed)) throw EncodingDropped{};
      sink(chunk);
    };
  };
  try {
    CropFilesAhead made;
    made.cropPath = cropBaseName + format.cropExtension;
    made.jpegPath = cropBaseName + ".jpg";
    made.crop = std::make_unique<FileReplacement>(made.cropPath);
    const CropEncoder encoder = format.cropEncoder(bitmap, area);
    StreamInto(*made.crop, [&](const ByteSink& sink) { encoder(stoppable(sink)); });
    made.crop->Seal();
    made.jpeg = std::make_unique<FileReplacement>(made.jpegPath);
    StreamInto(*made.jpeg,
               [&](const ByteSink& sink) { EncodeJpeg(bitmap, area, stoppable(sink)); });
    made.jpeg->Seal();
    files = std::move(made);
    return true;
  } catch (...) {
    return false;
  }
}

void CommitCropFilesAhead(CropFilesAhead& files) {
  files.crop->Commit();
  AfterBmpWritten(files.cropPath, files.jpegPath, [&] { files.jpeg->Commit(); });
}

void TryCropFiles(const ShownPicture& shown) {
  CheckCropSize(shown.width, shown.height);
  if (shown.width == 0 || shown.height == 0) return;
  const Picture& cropped = CroppedPicture(shown);
  FormatOf(cropped).cropEncoder(cropped, PixelArea{0, 0, shown.width, shown.height})(Drop);
  EncodeJpeg(cropped, shown.width, shown.height, Drop);
}

}  // namespace crop
}  // namespace pivex::engine
