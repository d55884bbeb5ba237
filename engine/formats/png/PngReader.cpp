#include "engine/formats/png/PngReader.h"

#include <spng.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Interruption.h"
#include "engine/base/Messages.h"
#include "engine/base/RunMemory.h"
#include "engine/files/RegularFile.h"
#include "engine/formats/png/PngDataBound.h"
#include "engine/formats/png/PngDataRelay.h"
#include "engine/formats/png/PngSamples.h"
#include "engine/formats/png/PngUnfilter.h"
#include "engine/formats/png/PngWriter.h"
#include "engine/formats/png/SpngContext.h"
#include "engine/picture/EmptyOnFailure.h"
#include "engine/picture/PictureGate.h"
#include "engine/picture/PictureSize.h"
#include "engine/picture/PngDisplayChunks.h"
#include "engine/picture/SearchVectors.h"

// The library reads the chunks; this file checks the header's size before
// anything is made, and turns each row of PNG samples into the picture's BMP
// form. A plain picture of up to kMostWholeDataBytes of data has its data
// inflated whole by the relay (PngWholeData) and its rows unfiltered here;
// any other, or one whose data the relay refuses whole, is decoded by the
// library a row at a time into a row buffer; an interlaced picture comes in
// passes, so its samples are gathered in a buffer of the whole picture
// first.

namespace pivex::engine {
inline namespace formats {
inline namespace png {

namespace {

// Chunks other than the picture's data are few and small in a screenshot:
// one longer than kMostChunkBytes (inflated, for a compressed text or
// profile), more than this many texts and suggested palettes, or more than
// this many bytes of them together, are no screenshot, and the file is
// refused rather than held.
constexpr std::size_t kMostCachedBytes = std::size_t{16} << 20;
constexpr int kMostStoredChunks = 1000;

[[noreturn]] void Fail(const char* message) {
  throw Failure(message);
}

// Where the decoder takes its bytes from: a callback that reads on, and
// keeps the failure of a read to throw it once the library has returned.
struct Source {
  std::function<std::size_t(std::uint8_t*, std::size_t)> read;
  std::exception_ptr failure;
};

int ReadSource(spng_ctx*, void* user, void* destination, std::size_t length) {
  auto* source = static_cast<Source*>(user);
  try {
    const std::size_t got = source->read(static_cast<std::uint8_t*>(destination), length);
    return got == length ? 0 : SPNG_IO_EOF;
  } catch (...) {
    source->failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

// A library result other than success, as the program's failure.
void Check(int result, const Source& source) {
  if (result == 0) return;
  if (source.failure) std::rethrow_exception(source.failure);
  switch (result) {
    case SPNG_IO_EOF:
    case SPNG_EOF:
      Fail(messages::kStreamReadError);
    case SPNG_EMEM:
    case SPNG_EOVERFLOW:
      Fail(messages::kSystemResources);
    default:
      Fail(messages::kInvalidBitmap);
  }
}

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A file whose first bytes (as many as it has, up to 8) are not the PNG
// signature is no PNG, however short; one that has the signature and ends
// there is cut short.
void CheckSignature(const std::uint8_t* head, std::size_t length) {
  if (std::memcmp(head, kSignature, std::min(length, sizeof kSignature)) != 0)
    Fail(messages::kInvalidBitmap);
}

// A chunk the file may lack: true when it has it, false when not; any other
// result is the file's failure (reading up to the picture data may meet the
// file's end or a damaged chunk).
bool Has(int result, const Source& source) {
  if (result == SPNG_ECHUNKAVAIL) return false;
  Check(result, source);
  return true;
}

// The chunks before the picture data that say how its pixels are shown.
PngDisplayChunks DisplayChunksOf(spng_ctx* ctx, const Source& source) {
  PngDisplayChunks display;
  std::uint32_t gamma = 0;
  if (Has(spng_get_gama_int(ctx, &gamma), source)) display.gamma = gamma;
  spng_chrm_int chrm{};
  if (Has(spng_get_chrm_int(ctx, &chrm), source))
    display.chromaticities = {chrm.white_point_x, chrm.white_point_y, chrm.red_x,  chrm.red_y,
                              chrm.green_x,       chrm.green_y,       chrm.blue_x, chrm.blue_y};
  std::uint8_t intent = 0;
  if (Has(spng_get_srgb(ctx, &intent), source)) display.srgbIntent = intent;
  spng_iccp iccp{};
  if (Has(spng_get_iccp(ctx, &iccp), source)) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(iccp.profile);
    display.profile = PngDisplayChunks::Profile{
        std::string(iccp.profile_name, strnlen(iccp.profile_name, sizeof iccp.profile_name)),
        std::vector<std::uint8_t>(bytes, bytes + iccp.profile_len)};
  }
  spng_sbit sbit{};
  if (Has(spng_get_sbit(ctx, &sbit), source))
    display.significantBits = {sbit.grayscale_bits, sbit.red_bits, sbit.green_bits, sbit.blue_bits,
                               sbit.alpha_bits};
  spng_bkgd bkgd{};
  if (Has(spng_get_bkgd(ctx, &bkgd), source))
    display.background = {bkgd.gray, bkgd.red, bkgd.green, bkgd.blue, bkgd.plte_index};
  spng_phys phys{};
  if (Has(spng_get_phys(ctx, &phys), source))
    display.density = PngDisplayChunks::Density{phys.ppu_x, phys.ppu_y, phys.unit_specifier};
  return display;
}

// What the picture keeps of its file: its colour type and depth, its palette
// (or, for grey, the table its levels read through), its transparency
// chunk and the chunks that say how it is shown, read from the chunks before
// the picture data.
PictureFormat FormatOf(spng_ctx* ctx, const Source& source, PngColourType type, std::uint8_t depth,
                       std::uint16_t bitCount) {
  PictureFormat format;
  format.bitCount = bitCount;
  format.png.present = true;
  format.png.colourType = type;
  format.png.bitDepth = depth;
  if (type == PngColourType::Palette) {
    spng_plte plte{};
    Check(spng_get_plte(ctx, &plte), source);
    format.colourTable.reserve(plte.n_entries);
    for (std::uint32_t i = 0; i < plte.n_entries; ++i)
      format.colourTable.push_back(
          {plte.entries[i].blue, plte.entries[i].green, plte.entries[i].red});
  } else if (type == PngColourType::Grey) {
    format.colourTable = GreyTable(depth);
  }
  spng_trns trns{};
  if (Has(spng_get_trns(ctx, &trns), source)) {
    format.png.hasTransparency = true;
    if (type == PngColourType::Palette)
      format.png.transparency.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
    else if (type == PngColourType::Grey)
      format.png.transparency = {trns.gray};
    else
      format.png.transparency = {trns.red, trns.green, trns.blue};
  }
  format.png.display = DisplayChunksOf(ctx, source);
  return format;
}

// The file as the decoder takes it: read on from its start (and taken from
// its start again), read at any place for the walk over its chunks, and its
// size.
struct FileBytes {
  Source sequential;
  std::function<void()> rewind;
  ReadFileAt at;
  std::uint64_t size = 0;
};

// The picture data taken whole, planned from the file's header and the
// lengths of its chunks, read ahead: a plain picture of a colour type and
// depth PNG has, whose filtered rows and compressed stream take at most
// kMostWholeDataBytes together. None for any other file, which the library
// reads as it comes (and refuses, if it must).
std::optional<PngWholeData> WholeDataOf(const FileBytes& file) {
  std::uint8_t head[8 + 8 + 13];
  if (file.at(head, sizeof head, 0) != sizeof head) return std::nullopt;
  if (BigEndian32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) return std::nullopt;
  const std::uint8_t* ihdr = head + 16;
  const std::uint32_t width = BigEndian32(ihdr);
  const std::uint32_t height = BigEndian32(ihdr + 4);
  const std::uint8_t depth = ihdr[8];
  const std::uint8_t type = ihdr[9];
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(INT32_MAX) ||
      height > static_cast<std::uint32_t>(INT32_MAX) || !ValidType(type, depth) || ihdr[12] != 0)
    return std::nullopt;
  const std::uint64_t filtered = FilteredPictureBytes(width, height, type, depth, false);
  if (filtered > kMostWholeDataBytes) return std::nullopt;
  const std::uint64_t room = kMostWholeDataBytes - filtered;
  const std::uint64_t compressed = PictureDataBytes(file.at, file.size, room + 1);
  if (compressed > room) return std::nullopt;
  PngWholeData whole;
  std::memcpy(whole.header.data(), ihdr, whole.header.size());
  whole.compressedBytes = static_cast<std::size_t>(compressed);
  whole.filteredBytes = static_cast<std::size_t>(filtered);
  whole.rowBytes = RawRowBytes(width, static_cast<PngColourType>(type), depth);
  return whole;
}

// The rows of picture data taken whole, unfiltered in place and turned into
// the picture's rows.
void UnfilterWhole(std::uint8_t* rows, Picture& picture, PngColourType type, std::uint8_t depth,
                   std::size_t rowBytes) {
  const std::size_t stride = rowBytes + 1;
  const std::size_t pixelBytes = std::max<std::size_t>(1, PngChannels(type) * depth / 8);
  const Vectors level = SearchVectors();
  const std::uint8_t* prior = nullptr;
  for (std::int32_t y = 0; y < picture.height(); ++y) {
    CheckInterruption();
    std::uint8_t* row = rows + stride * static_cast<std::size_t>(y);
    // The relay has checked every row's filter type.
    if (!UnfilterRow(row, prior, rowBytes, pixelBytes, level)) Fail(messages::kInvalidBitmap);
    ConvertRow(row + 1, picture.row(y), picture.lowRow(y), picture.width(), type, depth);
    prior = row + 1;
  }
}

// The library checks the zlib checksums of texts and profiles unless told
// to take every checksum as it comes.
int ContextFlags(PngChecksums checksums) {
  return checksums == PngChecksums::Checked ? 0 : SPNG_CTX_IGNORE_ADLER32;
}

// The library reads from `source`, takes the checksums as they come (the
// relay checks them) and holds the other chunks to their limits.
void SetUp(spng_ctx* ctx, Source& source) {
  Check(spng_set_png_stream(ctx, ReadSource, &source), source);
  spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE);
  spng_set_chunk_limits(ctx, kMostChunkBytes, kMostCachedBytes);
  spng_set_option(ctx, SPNG_CHUNK_COUNT_LIMIT, kMostStoredChunks);
}

// Rows that the file's picture data cannot inflate to, found from the
// lengths of its chunks, are no picture of this file. Data taken whole was
// summed over its chunks already.
void CheckDataCanFill(const spng_ihdr& ihdr, const FileBytes& file, const PngWholeData* whole) {
  const std::uint64_t least = LeastCompressedBytes(FilteredPictureBytes(
      ihdr.width, ihdr.height, ihdr.color_type, ihdr.bit_depth, ihdr.interlace_method != 0));
  const std::uint64_t data =
      whole != nullptr ? whole->compressedBytes : PictureDataBytes(file.at, file.size, least);
  if (data < least) Fail(messages::kInvalidBitmap);
}

// The file's header as the library reads it; for data taken whole, the
// library told of one pixel, with the size that the relay has read.
spng_ihdr HeaderOf(spng_ctx* ctx, const Source& source, const PngWholeData* whole) {
  spng_ihdr ihdr{};
  Check(spng_get_ihdr(ctx, &ihdr), source);
  if (whole != nullptr) {
    ihdr.width = BigEndian32(whole->header.data());
    ihdr.height = BigEndian32(whole->header.data() + 4);
  }
  return ihdr;
}

// The rows the library decodes, into `samples` (the whole picture's when
// interlaced, else one row's), each plain row turned into the picture's
// when `convert`.
void DecodeRows(spng_ctx* ctx, const Source& source, Picture& picture,
                std::vector<std::uint8_t>& samples, bool interlaced, bool convert) {
  const PngSource& png = picture.format().png;
  const std::size_t rawRow =
      interlaced ? samples.size() / static_cast<std::size_t>(picture.height()) : samples.size();
  for (;;) {
    spng_row_info info{};
    int result = spng_get_row_info(ctx, &info);
    if (result == SPNG_EOI) break;
    Check(result, source);
    CheckInterruption();
    // An interlaced row comes once a pass, each time adding its pixels to
    // what the earlier passes left in its place.
    std::uint8_t* out = interlaced ? samples.data() + rawRow * info.row_num : samples.data();
    result = spng_decode_row(ctx, out, rawRow);
    if (result != 0 && result != SPNG_EOI) Check(result, source);
    if (!interlaced && convert) {
      const auto y = static_cast<std::int32_t>(info.row_num);
      ConvertRow(out, picture.row(y), picture.lowRow(y), picture.width(), png.colourType,
                 png.bitDepth);
    }
    if (result == SPNG_EOI) break;
  }
}

// Decodes into `picture` once `fits` (when given) agrees, noting in
// `admitted` that it did; false, `picture` left as it was, when it does not.
// The picture data taken whole when `whole` is given.
bool DecodeOnce(FileBytes& file, Picture& picture, const PictureGate& fits, PngChecksums checksums,
                const PngWholeData* whole, bool& admitted) {
  // The library reads the file through the relay, which checks the
  // checksums and holds the picture data to its declared size.
  const bool checked = checksums == PngChecksums::Checked;
  PngDataRelay relay(file.sequential.read, checked, whole);
  Source source;
  source.read = [&relay](std::uint8_t* to, std::size_t length) { return relay.Relay(to, length); };
  SpngContext context(ContextFlags(checksums));
  spng_ctx* ctx = context.ctx;
  SetUp(ctx, source);

  const spng_ihdr ihdr = HeaderOf(ctx, source, whole);
  if (!ValidType(ihdr.color_type, ihdr.bit_depth)) Fail(messages::kInvalidBitmap);
  const auto type = static_cast<PngColourType>(ihdr.color_type);
  const std::uint8_t depth = ihdr.bit_depth;
  if (ihdr.width > static_cast<std::uint32_t>(INT32_MAX) ||
      ihdr.height > static_cast<std::uint32_t>(INT32_MAX))
    Fail(messages::kSystemResources);
  const auto width = static_cast<std::int32_t>(ihdr.width);
  const auto height = static_cast<std::int32_t>(ihdr.height);
  const std::uint16_t bitCount = HeldBitCount(type, depth);
  const bool interlaced = ihdr.interlace_method != 0;
  const std::size_t rawRow = RawRowBytes(ihdr.width, type, depth);
  // The picture, and for an interlaced one the samples of every row, must
  // fit before either is made. A 16-bit picture's decoded size counts the
  // low bytes it keeps beside its pixels (Picture::HeldBits).
  const auto lowBits = static_cast<std::uint16_t>(depth == 16 ? 8 * PngChannels(type) : 0);
  if (!SizeAllowed(width, height, static_cast<std::uint16_t>(bitCount + lowBits)))
    Fail(messages::kSystemResources);
  CheckDataCanFill(ihdr, file, whole);
  // What the picture decodes to, asked for before anything is made: the
  // picture in its BMP form (alpha as a fourth byte, 16-bit samples by their
  // high byte) and, for an interlaced one, the file's samples gathered beside
  // it, and at 16 bits the samples' low bytes. Memory smaller than the
  // picture goes before the picture's is taken. Both are held at once, so
  // that they must fit together; so must, for data taken whole, its filtered
  // rows and its compressed stream.
  const std::size_t pictureBytes =
      (Picture::RowLength(width, bitCount) + static_cast<std::size_t>(width) * lowBits / 8) *
      static_cast<std::size_t>(height);
  const std::size_t samplesBytes = interlaced ? rawRow * static_cast<std::size_t>(height) : 0;
  if (interlaced && !BytesAllowed(std::uint64_t{pictureBytes} + samplesBytes))
    Fail(messages::kSystemResources);
  const std::size_t wholeBytes =
      whole != nullptr ? whole->filteredBytes + whole->compressedBytes : 0;
  // Once loaded, the picture's crop PNG file is encoded from it: the work
  // of the largest crop, the whole picture's, counts with the picture too,
  // where it takes more than the load's.
  const std::size_t workBytes = PngEncoderWorkBytes(width, height, type, depth);
  if (fits && !fits(pictureBytes + std::max(samplesBytes + wholeBytes, workBytes))) return false;
  admitted = true;
  if (picture.heldBytes() < pictureBytes) picture = Picture();

  const PictureFormat format = FormatOf(ctx, source, type, depth, bitCount);
  Check(spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RAW, SPNG_DECODE_PROGRESSIVE), source);
  picture.ResetUnfilled(format, width, height);
  std::vector<std::uint8_t> samples(interlaced ? rawRow * static_cast<std::size_t>(height)
                                               : rawRow);
  DecodeRows(ctx, source, picture, samples, interlaced, whole == nullptr);
  // The chunks after the picture, to its end: a checksum that fails there,
  // or picture data that goes on past the last row (which the relay
  // inflates as the library passes it), spoil the file.
  Check(spng_decode_chunks(ctx), source);
  relay.ReadRestOfChunk();
  if (whole != nullptr) UnfilterWhole(relay.WholeRows(), picture, type, depth, rawRow);
  if (interlaced)
    for (std::int32_t y = 0; y < height; ++y)
      ConvertRow(samples.data() + rawRow * static_cast<std::size_t>(y), picture.row(y),
                 picture.lowRow(y), width, type, depth);
  return true;
}

// Decodes into `picture` once `fits` (when given) agrees; false, `picture`
// left as it was, when it does not.
bool DecodeFrom(FileBytes& file, Picture& picture, const PictureGate& fits, PngChecksums checksums,
                PngInflation inflation = PngInflation::WholeOrInBlocks) {
  const std::optional<PngWholeData> whole =
      inflation == PngInflation::InBlocks ? std::nullopt : WholeDataOf(file);
  bool admitted = false;
  if (inflation == PngInflation::WholeOnly) {
    if (!whole) throw PngWholeDataRefused();
    return DecodeOnce(file, picture, fits, checksums, &*whole, admitted);
  }
  if (whole) {
    try {
      return DecodeOnce(file, picture, fits, checksums, &*whole, admitted);
    } catch (const PngWholeDataRefused&) {
      // Read again from its start, in blocks: whatever made the data
      // refused whole is found there and told as it always is. The memory
      // agreed to, the more of the two ways, is not asked again.
      file.rewind();
    }
  }
  return DecodeOnce(file, picture, admitted ? nullptr : fits, checksums, nullptr, admitted);
}

}  // namespace

void DecodePng(std::span<const std::uint8_t> file, Picture& picture, PngChecksums checksums) {
  DecodePng(file, picture, checksums, PngInflation::WholeOrInBlocks);
}

void DecodePng(std::span<const std::uint8_t> file, Picture& picture, PngChecksums checksums,
               PngInflation inflation) {
  LeavingEmptyOnFailure(picture, [&] {
    if (file.empty()) {
      picture.Reset(PictureFormat{}, 0, 0);
      return;
    }
    CheckSignature(file.data(), file.size());
    std::size_t at = 0;
    FileBytes bytes;
    bytes.sequential.read = [&](std::uint8_t* to, std::size_t length) {
      const std::size_t n = std::min(length, file.size() - at);
      std::memcpy(to, file.data() + at, n);
      at += n;
      return n;
    };
    bytes.rewind = [&] { at = 0; };
    bytes.at = [&](std::uint8_t* to, std::size_t length, std::uint64_t offset) {
      if (offset >= file.size()) return std::size_t{0};
      const std::size_t n = std::min<std::size_t>(length, file.size() - offset);
      std::memcpy(to, file.data() + offset, n);
      return n;
    };
    bytes.size = file.size();
    DecodeFrom(bytes, picture, nullptr, checksums, inflation);
  });
}

void DecodePng(std::span<const std::uint8_t> file, Picture& picture) {
  DecodePng(file, picture, PngChecksums::Checked);
}

Picture DecodePng(std::span<const std::uint8_t> file) {
  Picture picture;
  DecodePng(file, picture);
  return picture;
}

void LoadPng(const std::string& path, Picture& picture) {
  LoadPng(path, picture, nullptr);
}

bool LoadPng(const std::string& path, Picture& picture, const PictureGate& fits) {
  CheckInterruption();
  bool loaded = true;
  LeavingEmptyOnFailure(picture, [&] {
    std::optional<RegularFile> file = OpenRegularFile(path);
    if (!file) throw Failure(messages::CannotOpenFile(path));
    if (file->status.st_size == 0) {
      picture.Reset(PictureFormat{}, 0, 0);
      return;
    }
    // The file read through a buffer of a few chunks: the library asks for
    // a chunk's header and its data in turn.
    thread_local std::vector<std::uint8_t> buffer;
    buffer.resize(kFileChunkBytes);
    std::size_t begin = 0, end = 0;
    std::uint64_t offset = 0;
    const int fd = file->descriptor.get();
    std::uint8_t head[sizeof kSignature];
    CheckSignature(head, ReadAt(fd, head, sizeof head, 0));
    FileBytes bytes;
    bytes.sequential.read = [&](std::uint8_t* to, std::size_t length) {
      std::size_t done = 0;
      while (done < length) {
        if (begin == end) {
          begin = 0;
          end = ReadAt(fd, buffer.data(), buffer.size(), offset);
          offset += end;
          if (end == 0) break;
        }
        const std::size_t n = std::min(length - done, end - begin);
        std::memcpy(to + done, buffer.data() + begin, n);
        begin += n;
        done += n;
      }
      return done;
    };
    bytes.rewind = [&] { begin = end = 0, offset = 0; };
    bytes.at = [fd](std::uint8_t* to, std::size_t length, std::uint64_t at) {
      return ReadAt(fd, to, length, at);
    };
    bytes.size = static_cast<std::uint64_t>(file->status.st_size);
    loaded = DecodeFrom(bytes, picture, fits, PngChecksums::Checked);
  });
  return loaded;
}

Picture LoadPng(const std::string& path) {
  Picture picture;
  LoadPng(path, picture);
  return picture;
}

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
