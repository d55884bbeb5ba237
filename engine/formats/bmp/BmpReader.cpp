#include "engine/formats/bmp/BmpReader.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Interruption.h"
#include "engine/base/MemoryLimit.h"
#include "engine/base/Messages.h"
#include "engine/base/RunMemory.h"
#include "engine/files/RegularFile.h"
#include "engine/formats/bmp/BmpFormat.h"
#include "engine/picture/EmptyOnFailure.h"
#include "engine/picture/PictureSize.h"

// What the reader takes, and how it decides where a file is unclear:
//
// - Headers: the 12-byte core header (16-bit width and height, 3-byte colour
//   table entries; 1, 4, 8 or 24 bits), and any info header of 40 bytes or
//   more, of which the first 40 bytes are read, plus the three masks of a
//   bit-field picture: inside the header when it has 52 bytes or more, else
//   in the 12 bytes after it. Other header sizes, the 2- and 64-bit depths,
//   embedded JPEG or PNG data and every other compression are refused.
// - Colour table: as many entries as the header declares (biClrUsed, or 2 to
//   the power of the bit count when that is 0 for 1, 4 and 8 bits; always 2 to
//   the power of the bit count for a core header). A palette never keeps more
//   entries than its pixels can address. When the pixel data offset cuts the
//   table short, a palette is filled up with black entries.
// - Pixel data: at bfOffBits when that lies after the headers and inside the
//   file; otherwise (0, or any other nonsense) right after the declared colour
//   table. An uncompressed picture must find all its rows there, padding
//   included, before anything is allocated.
// - Run-length pictures: runs that would go past the end of a row are cut at
//   the row's end; a delta or end of line past the last row ends the picture;
//   pixels that no run sets keep colour index 0. The data must reach an end of
//   picture or the end of the last row, else the file is cut short. Since a few
//   bytes can describe a whole picture, the pixel count is bounded by the file:
//   at most max(64 Mpixels, 4096 pixels a byte of the file).
// - Sizes beyond SizeAllowed, and files larger than half the memory this
//   process may use, are refused as beyond the system's resources.
// - Memory: besides the picture, a 64 KiB head and, for a colour table past
//   it or run-length data, one chunk buffer; never the whole file.

namespace pivex::engine {
inline namespace formats {
inline namespace bmp {

namespace {

constexpr std::uint64_t kRleFloorPixels = std::uint64_t{64} << 20;
constexpr std::uint64_t kRlePixelsPerFileByte = 4096;

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t I32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(U32(p));
}

std::uint64_t MaxFileBytes() {
  return UsableMemory() / 2;
}

// Everything the headers say, checked.
struct Layout {
  PictureFormat format;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool topDown = false;
  std::uint32_t compression = kBiRgb;  // as in the file
  std::uint64_t dataOffset = 0;
};

bool IsRunLength(std::uint32_t compression) {
  return compression == kBiRle8 || compression == kBiRle4;
}

bool ValidDepth(std::uint32_t compression, std::uint16_t bitCount) {
  switch (compression) {
    case kBiRgb:
      return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
             bitCount == 32;
    case kBiRle8:
      return bitCount == 8;
    case kBiRle4:
      return bitCount == 4;
    case kBiBitFields:
      return bitCount == 16 || bitCount == 32;
    default:
      return false;
  }
}

// Bytes from a position on, handed out a few at a time: from memory, or read
// from a file in chunks so that no buffer of the file's size is needed.
class MemorySource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Up to n bytes from the reading position on; fewer only at the end.
  std::span<const std::uint8_t> Peek(std::size_t n) const {
    return bytes_.subspan(0, std::min(n, bytes_.size()));
  }
  void Skip(std::size_t n) { bytes_ = bytes_.subspan(n); }

 private:
  std::span<const std::uint8_t> bytes_;
};

class FileSource {
 public:
  // The bytes of the open file `fd` from `offset` up to `end` (or the file's
  // end, when it got shorter).
  FileSource(int fd, std::uint64_t offset, std::uint64_t end)
      : fd_(fd), next_(offset), end_(std::max(offset, end)), buffer_(kChunkBytes) {}

  // Up to n bytes, n at most a chunk, from the reading position on; fewer
  // only at the end.
  std::span<const std::uint8_t> Peek(std::size_t n) {
    if (held_ - at_ < n && next_ < end_) {
      std::memmove(buffer_.data(), buffer_.data() + at_, held_ - at_);
      held_ -= at_;
      at_ = 0;
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - held_, end_ - next_));
      const std::size_t got = ReadAt(fd_, buffer_.data() + held_, wanted, next_);
      next_ = got < wanted ? end_ : next_ + got;
      held_ += got;
    }
    return {buffer_.data() + at_, std::min(n, held_ - at_)};
  }
  void Skip(std::size_t n) { at_ += n; }

 private:
  static constexpr std::size_t kChunkBytes = kFileChunkBytes;
  int fd_;
  std::uint64_t next_;  // the file offset of the byte after those held
  std::uint64_t end_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;    // the reading position in the buffer
  std::size_t held_ = 0;  // bytes in the buffer
};

// Reads `count` colour-table entries of `entrySize` bytes from `source` into
// the table's first entries.
template <class Source>
void ReadColourTable(Source& source, std::uint64_t count, std::uint64_t entrySize,
                     std::vector<TableColour>& table) {
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> e = source.Peek(static_cast<std::size_t>(entrySize));
    if (e.size() < entrySize) throw Failure(messages::kStreamReadError);  // the file got shorter
    table[static_cast<std::size_t>(i)] = TableColour{e[0], e[1], e[2]};
    source.Skip(static_cast<std::size_t>(entrySize));
  }
}

// Where the colour table starts, the size of an entry, and how many entries
// the headers declare.
struct TableLayout {
  std::uint64_t start = 0;
  std::uint64_t entrySize = 4;
  std::uint64_t declared = 0;
};

// The 12-byte core header, at `header`, of a file of `size` bytes.
TableLayout ReadCoreHeader(const std::uint8_t* header, std::uint64_t size, Layout& layout) {
  TableLayout table;
  table.start = kFileHeaderSize + kCoreHeaderSize;
  if (size < table.start) throw Failure(messages::kStreamReadError);
  const std::uint16_t width = U16(header + core_header::kWidth);
  const std::uint16_t height = U16(header + core_header::kHeight);
  const std::uint16_t planes = U16(header + core_header::kPlanes);
  const std::uint16_t bitCount = U16(header + core_header::kBitCount);
  if (width == 0 || height == 0 || planes != 1) throw Failure(messages::kInvalidBitmap);
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
    throw Failure(messages::kInvalidBitmap);
  layout.format.headerKind = HeaderKind::Os2;
  layout.format.bitCount = bitCount;
  layout.width = width;
  layout.height = height;
  table.entrySize = 3;
  table.declared = bitCount <= 8 ? std::uint64_t{1} << bitCount : 0;
  return table;
}

// An info header of `headerSize` bytes, 40 or more, at `header`, of a file of
// `size` bytes, and the masks of a bit-field picture.
TableLayout ReadInfoHeader(const std::uint8_t* header, std::uint32_t headerSize, std::uint64_t size,
                           Layout& layout) {
  TableLayout table;
  table.start = std::uint64_t{kFileHeaderSize} + headerSize;
  if (size < table.start) throw Failure(messages::kStreamReadError);
  const std::int32_t width = I32(header + info_header::kWidth);
  const std::int32_t height = I32(header + info_header::kHeight);
  const std::uint16_t planes = U16(header + info_header::kPlanes);
  const std::uint16_t bitCount = U16(header + info_header::kBitCount);
  const std::uint32_t compression = U32(header + info_header::kCompression);
  const std::uint32_t coloursUsed = U32(header + info_header::kClrUsed);
  if (planes != 1 || !ValidDepth(compression, bitCount)) throw Failure(messages::kInvalidBitmap);
  if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
    throw Failure(messages::kInvalidBitmap);
  layout.topDown = height < 0;
  if (layout.topDown && IsRunLength(compression)) throw Failure(messages::kInvalidBitmap);
  PictureFormat& format = layout.format;
  format.headerKind = HeaderKind::Windows;
  format.bitCount = bitCount;
  format.xPelsPerMeter = I32(header + info_header::kXPelsPerMeter);
  format.yPelsPerMeter = I32(header + info_header::kYPelsPerMeter);
  layout.width = width;
  layout.height = layout.topDown ? -height : height;
  layout.compression = compression;
  if (compression == kBiBitFields) {
    const std::uint8_t* masksAt = header + kInfoHeaderSize;
    if (headerSize < kHeaderSizeWithMasks) {
      masksAt = header + headerSize;
      table.start += kMasksSize;
      if (size < table.start) throw Failure(messages::kStreamReadError);
    }
    format.compression = Compression::BitFields;
    format.redMask = U32(masksAt + masks::kRed);
    format.greenMask = U32(masksAt + masks::kGreen);
    format.blueMask = U32(masksAt + masks::kBlue);
    // A red mask of 0 is kept: the picture is then read, and its crop
    // file written, with the usual masks of its bit count.
  }
  table.declared = coloursUsed != 0 ? coloursUsed
                   : bitCount <= 8  ? std::uint64_t{1} << bitCount
                                    : 0;
  return table;
}

// Where the pixel data starts, from the file header's offset `offBits`, and
// the colour table: as much of it as lies before the pixel data, read from
// `head` or, past it, from `fd`.
void ReadTableAndDataOffset(std::span<const std::uint8_t> head, std::uint64_t size, int fd,
                            std::uint32_t offBits, const TableLayout& table, Layout& layout) {
  PictureFormat& format = layout.format;
  const std::uint64_t tableEnd = table.start + table.declared * table.entrySize;
  layout.dataOffset = offBits >= table.start && offBits < size ? offBits : tableEnd;
  const std::uint64_t tableRoom = std::min({layout.dataOffset, tableEnd, size}) - table.start;
  std::uint64_t kept = table.declared;
  if (format.bitCount <= 8) kept = std::min(kept, std::uint64_t{1} << format.bitCount);
  const std::uint64_t present = std::min(kept, tableRoom / table.entrySize);
  format.colourTable.resize(static_cast<std::size_t>(format.bitCount <= 8 ? kept : present));
  const std::uint64_t tableEndRead = table.start + present * table.entrySize;
  if (tableEndRead <= head.size()) {
    MemorySource source(head.subspan(static_cast<std::size_t>(table.start)));
    ReadColourTable(source, present, table.entrySize, format.colourTable);
  } else {
    FileSource source(fd, table.start, tableEndRead);
    ReadColourTable(source, present, table.entrySize, format.colourTable);
  }
}

// The layout of a file of `size` bytes from its first bytes, `head` (all of
// them, or at least the first 64 KiB). The headers always lie in the first
// 78 bytes; only a colour table can reach further, and is then read from
// `fd`, the open file.
Layout ReadLayout(std::span<const std::uint8_t> head, std::uint64_t size, int fd = -1) {
  const std::uint8_t* d = head.data();
  if (size < kFileHeaderSize) throw Failure(messages::kStreamReadError);
  if (d[file_header::kType] != 'B' || d[file_header::kType + 1] != 'M')
    throw Failure(messages::kInvalidBitmap);
  const std::uint32_t offBits = U32(d + file_header::kOffBits);
  if (size < kFileHeaderSize + 4) throw Failure(messages::kStreamReadError);
  const std::uint8_t* header = d + kFileHeaderSize;
  const std::uint32_t headerSize = U32(header + info_header::kSize);

  Layout layout;
  TableLayout table;
  if (headerSize == kCoreHeaderSize) {
    table = ReadCoreHeader(header, size, layout);
  } else if (headerSize >= kInfoHeaderSize) {
    table = ReadInfoHeader(header, headerSize, size, layout);
  } else {
    throw Failure(messages::kInvalidBitmap);
  }

  if (!SizeAllowed(layout.width, layout.height, layout.format.bitCount))
    throw Failure(messages::kSystemResources);
  const bool rle = IsRunLength(layout.compression);
  if (rle) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
    if (pixels > std::max(kRleFloorPixels, kRlePixelsPerFileByte * size))
      throw Failure(messages::kSystemResources);
  }

  ReadTableAndDataOffset(head, size, fd, offBits, table, layout);

  if (!rle) {
    const std::uint64_t rowLength = Picture::RowLength(layout.width, layout.format.bitCount);
    const std::uint64_t dataSize = rowLength * static_cast<std::uint64_t>(layout.height);
    if (layout.dataOffset > size || size - layout.dataOffset < dataSize)
      throw Failure(messages::kStreamReadError);
  }
  return layout;
}

// An uncompressed picture, whose rows lie one after the other from the
// layout's data offset (ReadLayout saw to it that they all lie inside the
// file), bottom-up unless the picture is top-down. `copy(rows, offset)` fills
// the picture rows `rows`, in the file's order, with the file's bytes from
// `offset` on, a whole stride each; the rows come a few at a time so that a
// file is read in a few calls.
template <class Copy>
void DecodeRows(Layout& layout, Picture& picture, Copy copy) {
  const std::int32_t width = layout.width;
  const std::int32_t height = layout.height;
  const bool topDown = layout.topDown;
  const std::uint64_t dataOffset = layout.dataOffset;
  picture.ResetUnfilled(std::move(layout.format), width, height);
  const std::size_t stride = picture.stride();
  constexpr std::int32_t kRowsACall = 1024;  // IOV_MAX on Linux
  std::vector<iovec> rows(static_cast<std::size_t>(std::min(height, kRowsACall)));
  for (std::int32_t first = 0; first < height; first += kRowsACall) {
    const std::int32_t count = std::min(kRowsACall, height - first);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t r = first + i;
      rows[static_cast<std::size_t>(i)] = {picture.row(topDown ? r : height - 1 - r), stride};
    }
    copy(std::span<iovec>(rows.data(), static_cast<std::size_t>(count)),
         dataOffset + static_cast<std::uint64_t>(first) * stride);
  }
  // The padding after the pixels of a row reads as zero, whatever the file holds.
  const std::size_t used = (static_cast<std::size_t>(width) * picture.format().bitCount + 7) / 8;
  if (used < stride)
    for (std::int32_t y = 0; y < height; ++y) std::memset(picture.row(y) + used, 0, stride - used);
}

// Run-length data, RLE8 or RLE4, into a picture whose pixels are all index 0.
class RleDecoder {
 public:
  RleDecoder(Picture& picture, bool fourBits)
      : picture_(picture),
        fourBits_(fourBits),
        width_(picture.width()),
        height_(picture.height()) {}

  template <class Source>
  void Decode(Source& source) {
    for (;;) {
      const std::span<const std::uint8_t> pair = source.Peek(2);
      // The data must reach an end of picture or the end of the last row.
      if (pair.size() < 2) throw Failure(messages::kStreamReadError);
      const unsigned count = pair[0];
      const unsigned value = pair[1];
      source.Skip(2);
      if (count > 0) {
        Run(count, value);
      } else if (!Escape(value, source)) {
        return;
      }
    }
  }

 private:
  // An encoded run: `count` pixels of the index `value` (RLE8), or of its two
  // nibbles in turn (RLE4).
  void Run(unsigned count, unsigned value) {
    const std::int64_t n = Clipped(count);
    for (std::int64_t i = 0; i < n; ++i)
      Put(x_ + i, fourBits_ ? ((i & 1) ? value & 0x0F : value >> 4) : value);
    x_ += count;
  }

  // The escape `value` after a zero count: end of line, end of picture, delta
  // or absolute run. Whether the picture goes on.
  template <class Source>
  bool Escape(unsigned value, Source& source) {
    switch (value) {
      case 0:  // end of line
        x_ = 0;
        return ++y_ < height_;
      case 1:  // end of picture
        return false;
      case 2: {  // delta
        const std::span<const std::uint8_t> delta = source.Peek(2);
        if (delta.size() < 2) throw Failure(messages::kStreamReadError);
        x_ += delta[0];
        y_ += delta[1];
        source.Skip(2);
        return y_ < height_;
      }
      default:
        Absolute(value, source);
        return true;
    }
  }

  // An absolute run of `count` pixels, padded to a 16-bit word.
  template <class Source>
  void Absolute(unsigned count, Source& source) {
    const std::size_t bytes = fourBits_ ? (count + 1) / 2 : count;
    const std::size_t padded = bytes + (bytes & 1);
    const std::span<const std::uint8_t> run = source.Peek(padded);
    if (run.size() < padded) throw Failure(messages::kStreamReadError);
    const std::uint8_t* p = run.data();
    const std::int64_t n = Clipped(count);
    for (std::int64_t i = 0; i < n; ++i)
      Put(x_ + i, fourBits_ ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
    x_ += count;
    source.Skip(padded);
  }

  // How many of `count` pixels from the current position lie inside the row.
  std::int64_t Clipped(unsigned count) const {
    if (y_ >= height_ || x_ >= width_) return 0;
    return std::min<std::int64_t>(count, width_ - x_);
  }

  void Put(std::int64_t x, unsigned index) {
    std::uint8_t* row = picture_.row(static_cast<std::int32_t>(height_ - 1 - y_));
    if (!fourBits_) {
      row[x] = static_cast<std::uint8_t>(index);
      return;
    }
    std::uint8_t& byte = row[x >> 1];
    byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | index)
                   : static_cast<std::uint8_t>((byte & 0x0F) | (index << 4));
  }

  Picture& picture_;
  const bool fourBits_;
  const std::int64_t width_;
  const std::int64_t height_;
  std::int64_t x_ = 0;
  std::int64_t y_ = 0;  // counted from the bottom row up
};

// ReadLayout saw to it that the data starts inside the file or right at its end.
template <class Source>
void DecodeRle(Source& data, Layout& layout, Picture& picture) {
  const std::int32_t width = layout.width;
  const std::int32_t height = layout.height;
  picture.Reset(std::move(layout.format), width, height);
  RleDecoder(picture, layout.compression == kBiRle4).Decode(data);
}

void DecodeInto(std::span<const std::uint8_t> file, Picture& picture) {
  if (file.empty()) {
    picture.Reset(PictureFormat{}, 0, 0);
    return;
  }
  Layout layout = ReadLayout(file, file.size());
  if (IsRunLength(layout.compression)) {
    MemorySource data(file.subspan(
        static_cast<std::size_t>(std::min<std::uint64_t>(layout.dataOffset, file.size()))));
    DecodeRle(data, layout, picture);
  } else {
    DecodeRows(layout, picture, [file](std::span<iovec> rows, std::uint64_t offset) {
      for (const iovec& row : rows) {
        std::memcpy(row.iov_base, file.data() + offset, row.iov_len);
        offset += row.iov_len;
      }
    });
  }
}

// The regular file at `path`, open, and its length.
struct OpenFile {
  RegularFile file;
  std::uint64_t length;
};

OpenFile Open(const std::string& path) {
  std::optional<RegularFile> file = OpenRegularFile(path);
  if (!file) throw Failure(messages::CannotOpenFile(path));
  const auto length = static_cast<std::uint64_t>(file->status.st_size);
  if (length > MaxFileBytes()) throw Failure(messages::kSystemResources);
  return {std::move(*file), length};
}

// The file's picture, read through a buffer of a few chunks whatever its
// size: the headers from the file's first 64 KiB, a colour table reaching
// further and run-length data in chunks, and an uncompressed picture straight
// into its rows.
bool LoadFrom(const OpenFile& file, Picture& picture, const PictureGate& fits) {
  constexpr std::size_t kHeadBytes = std::size_t{64} << 10;
  thread_local std::vector<std::uint8_t> head(kHeadBytes);
  const int fd = file.file.descriptor.get();
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.length, kHeadBytes));
  const std::size_t headLength = ReadAt(fd, head.data(), wanted, 0);
  // A file that got shorter since it was opened counts as it is now.
  const std::uint64_t length = headLength < wanted ? headLength : file.length;
  if (length == 0) {
    picture.Reset(PictureFormat{}, 0, 0);
    return true;
  }
  Layout layout = ReadLayout(std::span<const std::uint8_t>(head.data(), headLength), length, fd);
  const std::size_t bytes = Picture::RowLength(layout.width, layout.format.bitCount) *
                            static_cast<std::size_t>(layout.height);
  if (fits && !fits(bytes)) return false;
  // Memory too small for the picture goes before the picture's is taken, so
  // that the two are never held at once.
  if (picture.heldBytes() < bytes) picture = Picture();
  if (IsRunLength(layout.compression)) {
    FileSource data(fd, std::min(layout.dataOffset, length), length);
    DecodeRle(data, layout, picture);
    return true;
  }

  DecodeRows(layout, picture, [fd](std::span<iovec> rows, std::uint64_t offset) {
    // A file cut since it was opened ends before its rows.
    const std::size_t rowBytes = rows.front().iov_len * rows.size();
    if (ReadAt(fd, rows, offset) != rowBytes) throw Failure(messages::kStreamReadError);
  });
  return true;
}

}  // namespace

void DecodeBmp(std::span<const std::uint8_t> file, Picture& picture) {
  LeavingEmptyOnFailure(picture, [&] { DecodeInto(file, picture); });
}

Picture DecodeBmp(std::span<const std::uint8_t> file) {
  Picture picture;
  DecodeBmp(file, picture);
  return picture;
}

void LoadBmp(const std::string& path, Picture& picture) {
  LoadBmp(path, picture, nullptr);
}

bool LoadBmp(const std::string& path, Picture& picture, const PictureGate& fits) {
  CheckInterruption();
  bool loaded = false;
  LeavingEmptyOnFailure(picture, [&] { loaded = LoadFrom(Open(path), picture, fits); });
  return loaded;
}

Picture LoadBmp(const std::string& path) {
  Picture picture;
  LoadBmp(path, picture);
  return picture;
}

}  // namespace bmp
}  // namespace formats
}  // namespace pivex::engine
