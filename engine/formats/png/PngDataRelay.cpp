#include "engine/formats/png/PngDataRelay.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/formats/png/PngDataBound.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

namespace {

// The inflated bytes handed on in one stored block: small enough that the
// bytes made ahead of the library stay few.
constexpr std::size_t kBlockBytes = std::size_t{32} << 10;
// The file's bytes read at once.
constexpr std::size_t kReadBytes = std::size_t{32} << 10;

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

constexpr std::uint32_t TypeOf(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 |
         static_cast<std::uint8_t>(name[3]);
}
constexpr std::uint32_t kIhdr = TypeOf("IHDR");
constexpr std::uint32_t kIdat = TypeOf("IDAT");

void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

[[noreturn]] void Invalid() {
  throw Failure(messages::kInvalidBitmap);
}

// The bytes a picture's data inflates to, from its header's 13 bytes; 0 for
// a header the library refuses anyway.
std::uint64_t DeclaredBytes(const std::uint8_t* header) {
  return FilteredPictureBytes(BigEndian32(header), BigEndian32(header + 4), header[9], header[8],
                              header[12] != 0);
}

}  // namespace

PngDataRelay::PngDataRelay(Read read, bool checkChecksums, const PngWholeData* whole)
    : read_(std::move(read)), checkChecksums_(checkChecksums), whole_(whole) {}

PngDataRelay::~PngDataRelay() {
  if (zlibReady_) inflateEnd(&zlib_);
}

std::size_t PngDataRelay::Relay(std::uint8_t* to, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    if (outAt_ == out_.size()) {
      out_.clear();
      outAt_ = 0;
      if (!Produce()) break;
      continue;
    }
    const std::size_t n = std::min(length - done, out_.size() - outAt_);
    std::memcpy(to + done, out_.data() + outAt_, n);
    outAt_ += n;
    done += n;
  }
  return done;
}

void PngDataRelay::ReadRestOfChunk() {
  while (step_ != Step::Header && !fileEnded_) {
    out_.clear();
    outAt_ = 0;
    Produce();
  }
  if (fileEnded_) throw Failure(messages::kStreamReadError);
}

std::size_t PngDataRelay::ReadFile(std::uint8_t* to, std::size_t count) {
  const std::size_t got = count == 0 ? 0 : read_(to, count);
  if (got < count) fileEnded_ = true;
  return got;
}

bool PngDataRelay::Produce() {
  while (out_.empty()) {
    if (fileEnded_) return false;
    switch (step_) {
      case Step::Signature: {
        out_.resize(sizeof kSignature);
        out_.resize(ReadFile(out_.data(), out_.size()));
        step_ = Step::Header;
        break;
      }
      case Step::Header:
        ProduceHeader();
        break;
      case Step::Data:
        ProduceData();
        break;
      case Step::Checksum:
        ProduceChecksum();
        break;
      case Step::PictureData:
        ProducePictureData();
        break;
    }
  }
  return true;
}

void PngDataRelay::ProduceHeader() {
  std::uint8_t header[8];
  const std::size_t got = ReadFile(header, sizeof header);
  if (got < sizeof header) {
    out_.assign(header, header + got);
    return;
  }
  StartChunk(header);
}

void PngDataRelay::StartChunk(const std::uint8_t* header) {
  dataLeft_ = BigEndian32(header);
  chunkType_ = BigEndian32(header + 4);
  // PNG's largest chunk.
  if (dataLeft_ > 0x7FFFFFFFu) Invalid();
  crc_ = static_cast<std::uint32_t>(crc32(0, header + 4, 4));
  if (chunkType_ == kIdat && whole_ != nullptr) {
    // Data resumed after another chunk is no PNG's.
    if (pictureDataSeen_) Invalid();
    GatherPictureData();
    return;
  }
  if (chunkType_ == kIdat) {
    // Picture data: handed on as its inflated blocks are made. Its chunks
    // follow one another; data resumed after another chunk is no PNG's.
    if (!inPictureData_) {
      if (zlibReady_) Invalid();
      inPictureData_ = true;
      if (inflateInit(&zlib_) != Z_OK) throw Failure(messages::kSystemResources);
      zlibReady_ = true;
      if (!checkChecksums_) inflateValidate(&zlib_, 0);
    }
    step_ = Step::PictureData;
    return;
  }
  if (inPictureData_) EndPictureData();
  if (dataLeft_ > kMostChunkBytes) Invalid();
  out_.insert(out_.end(), header, header + sizeof header);
  if (chunkType_ == kIhdr) header_.clear();
  step_ = dataLeft_ == 0 ? Step::Checksum : Step::Data;
}

void PngDataRelay::ProduceData() {
  const std::size_t start = out_.size();
  const std::size_t want = std::min<std::size_t>(dataLeft_, kReadBytes);
  out_.resize(start + want);
  const std::size_t got = ReadFile(out_.data() + start, want);
  out_.resize(start + got);
  crc_ = static_cast<std::uint32_t>(crc32(crc_, out_.data() + start, static_cast<uInt>(got)));
  if (chunkType_ == kIhdr && header_.size() + got <= 13)
    header_.insert(header_.end(), out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end());
  if (chunkType_ == kIhdr && whole_ != nullptr) {
    // The header planned from, read whole at once, or none of this.
    if (got != 13 || header_.size() != 13 ||
        !std::equal(header_.begin(), header_.end(), whole_->header.begin()))
      throw PngWholeDataRefused();
    // A picture of one pixel: its width and height.
    static constexpr std::uint8_t kOnePixel[8] = {0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(std::begin(kOnePixel), std::end(kOnePixel),
              out_.begin() + static_cast<std::ptrdiff_t>(start));
  }
  dataLeft_ -= static_cast<std::uint32_t>(got);
  if (dataLeft_ == 0) step_ = Step::Checksum;
}

void PngDataRelay::ProduceChecksum() {
  std::uint8_t checksum[4];
  const std::size_t got = ReadFile(checksum, sizeof checksum);
  if (checkChecksums_ && got == sizeof checksum && BigEndian32(checksum) != crc_) Invalid();
  if (chunkType_ == kIhdr && header_.size() == 13) declaredBytes_ = DeclaredBytes(header_.data());
  if (chunkType_ != kIdat) out_.insert(out_.end(), checksum, checksum + got);
  step_ = Step::Header;
}

void PngDataRelay::ProducePictureData() {
  if (zlib_.avail_in == 0) {
    if (dataLeft_ == 0) {
      // The chunk's checksum, then the next chunk.
      step_ = Step::Checksum;
      ProduceChecksum();
      return;
    }
    const std::size_t want = std::min<std::size_t>(dataLeft_, kReadBytes);
    in_.resize(want);
    const std::size_t got = ReadFile(in_.data(), want);
    crc_ = static_cast<std::uint32_t>(crc32(crc_, in_.data(), static_cast<uInt>(got)));
    dataLeft_ -= static_cast<std::uint32_t>(got);
    // Data cut short by the file's end: its checksum cannot be checked,
    // and the library learns of the end once the blocks made run out.
    zlib_.next_in = in_.data();
    zlib_.avail_in = static_cast<uInt>(got);
    if (got == 0) return;
  }
  // Bytes after the stream's end are no part of the picture.
  if (streamEnded_) Invalid();
  block_.resize(kBlockBytes);
  zlib_.next_out = block_.data();
  zlib_.avail_out = static_cast<uInt>(block_.size());
  const int result = inflate(&zlib_, Z_NO_FLUSH);
  if (result == Z_MEM_ERROR) throw Failure(messages::kSystemResources);
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) Invalid();
  if (result == Z_STREAM_END) streamEnded_ = true;
  const std::size_t made = block_.size() - zlib_.avail_out;
  // Data that inflates past the declared size is refused as soon as it
  // does, without inflating the rest.
  inflatedBytes_ += made;
  if (inflatedBytes_ > declaredBytes_) Invalid();
  if (made != 0) HandOnBlock(block_.data(), made, false);
}

void PngDataRelay::EndPictureData() {
  if (!streamEnded_ || inflatedBytes_ != declaredBytes_) Invalid();
  HandOnBlock(nullptr, 0, true);
  inPictureData_ = false;
}

void PngDataRelay::GatherPictureData() {
  compressed_ = std::make_unique_for_overwrite<std::uint8_t[]>(whole_->compressedBytes);
  std::uint8_t header[8];
  for (;;) {
    // The chunk's data, its checksum and the next chunk's header.
    if (dataLeft_ > whole_->compressedBytes - gathered_) throw PngWholeDataRefused();
    std::uint8_t* data = compressed_.get() + gathered_;
    if (ReadFile(data, dataLeft_) != dataLeft_) throw PngWholeDataRefused();
    gathered_ += dataLeft_;
    crc_ = static_cast<std::uint32_t>(libdeflate_crc32(crc_, data, dataLeft_));
    std::uint8_t checksum[4];
    if (ReadFile(checksum, sizeof checksum) != sizeof checksum) throw PngWholeDataRefused();
    if (checkChecksums_ && BigEndian32(checksum) != crc_) throw PngWholeDataRefused();
    if (ReadFile(header, sizeof header) != sizeof header) throw PngWholeDataRefused();
    dataLeft_ = BigEndian32(header);
    if (BigEndian32(header + 4) != kIdat) break;
    if (dataLeft_ > 0x7FFFFFFFu) throw PngWholeDataRefused();
    crc_ = static_cast<std::uint32_t>(libdeflate_crc32(0, header + 4, 4));
  }
  if (!InflateWhole()) throw PngWholeDataRefused();
  compressed_.reset();
  pictureDataSeen_ = true;
  HandOnStandIn();
  StartChunk(header);
}

bool PngDataRelay::InflateWhole() {
  const std::uint8_t* in = compressed_.get();
  const std::size_t size = gathered_;
  // The zlib header: deflate, a window of at most 32 KiB, no preset
  // dictionary, and its check; then the stream, and its checksum after.
  if (size < 6) return false;
  const unsigned method = in[0], flags = in[1];
  if ((method & 0x0F) != 8 || (method >> 4) > 7 || (flags & 0x20) != 0 ||
      ((method << 8) | flags) % 31 != 0)
    return false;
  const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) throw std::bad_alloc();
  const std::size_t rows = whole_->filteredBytes;
  filtered_ = std::make_unique_for_overwrite<std::uint8_t[]>(rows);
  std::size_t read = 0;
  std::size_t made = 0;
  if (libdeflate_deflate_decompress_ex(inflater.get(), in + 2, size - 6, filtered_.get(), rows,
                                       &read, &made) != LIBDEFLATE_SUCCESS)
    return false;
  if (made != rows || read != size - 6) return false;
  if (checkChecksums_ && libdeflate_adler32(1, filtered_.get(), rows) != BigEndian32(in + 2 + read))
    return false;
  // Every row's filter type one PNG has.
  const std::size_t stride = whole_->rowBytes + 1;
  for (std::size_t at = 0; at < rows; at += stride)
    if (filtered_[at] > 4) return false;
  return true;
}

void PngDataRelay::HandOnStandIn() {
  // One row of one pixel, filter None and samples 0: a stored block in a
  // zlib stream with its checksum, in one chunk, whose checksum the
  // library takes as it comes.
  const auto row = static_cast<std::uint32_t>(
      FilteredPictureBytes(1, 1, whole_->header[9], whole_->header[8], false));
  Append32(out_, 2 + 5 + row + 4);
  Append32(out_, kIdat);
  out_.push_back(0x78);
  out_.push_back(0x01);
  out_.push_back(1);
  out_.push_back(static_cast<std::uint8_t>(row));
  out_.push_back(0);
  out_.push_back(static_cast<std::uint8_t>(~row));
  out_.push_back(0xFF);
  out_.insert(out_.end(), row, 0);
  // Adler-32 of zeros: 1, and the count.
  Append32(out_, row << 16 | 1);
  Append32(out_, 0);
}

void PngDataRelay::HandOnBlock(const std::uint8_t* bytes, std::size_t count, bool last) {
  // The chunk: its length and type, the zlib header before the first block
  // (deflate, 32 KiB window, a check that divides by 31), the stored
  // block's header and bytes, after the last block the zlib checksum,
  // which the library is not to check, and the chunk's checksum, which it
  // takes as it comes.
  const bool first = !zlibHeaderSent_;
  const std::size_t length = (first ? 2 : 0) + 5 + count + (last ? 4 : 0);
  Append32(out_, static_cast<std::uint32_t>(length));
  Append32(out_, kIdat);
  if (first) {
    out_.push_back(0x78);
    out_.push_back(0x01);
    zlibHeaderSent_ = true;
  }
  out_.push_back(last ? 1 : 0);
  const auto size = static_cast<std::uint16_t>(count);
  out_.push_back(static_cast<std::uint8_t>(size));
  out_.push_back(static_cast<std::uint8_t>(size >> 8));
  out_.push_back(static_cast<std::uint8_t>(~size));
  out_.push_back(static_cast<std::uint8_t>(~size >> 8));
  if (count != 0) out_.insert(out_.end(), bytes, bytes + count);
  if (last) Append32(out_, 0);
  Append32(out_, 0);
}

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
