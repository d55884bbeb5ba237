#include "engine/formats/png/PngImageData.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/picture/SearchVectors.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

namespace {

// zlib's default level, which the usual PNG encoders keep, for libdeflate
// and zlib alike; libdeflate's level 7 for rows left unfiltered (palette
// indices, grey of fewer than 8 bits), where its level 6 made files larger
// than zlib's.
constexpr int kCompressionLevel = 6;
constexpr int kUnfilteredLevel = 7;

// The filter types of a row, the byte before its filtered samples.
enum class PngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// The bytes of a row summed in blocks small enough for 32-bit sums, which
// the loops below keep in vector registers.
constexpr std::size_t kSumBlock = std::size_t{1} << 16;

// A filtered byte read as signed, its absolute value.
[[gnu::always_inline]] inline std::uint32_t Magnitude(std::uint8_t v) {
  return static_cast<std::uint32_t>(std::abs(int{static_cast<std::int8_t>(v)}));
}

// Over [from, to): x the row, a the bytes a pixel to the left, b those of
// the row above, c those above a; the filtered bytes to t. Their sums.
[[gnu::always_inline]] inline std::uint32_t SumNone(const std::uint8_t* x, std::size_t from,
                                                    std::size_t to) {
  std::uint32_t sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += Magnitude(x[i]);
  return sum;
}

[[gnu::always_inline]] inline std::uint32_t FilterSub(const std::uint8_t* x, const std::uint8_t* a,
                                                      std::uint8_t* t, std::size_t from,
                                                      std::size_t to) {
  std::uint32_t sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    t[i] = static_cast<std::uint8_t>(x[i] - a[i]);
    sum += Magnitude(t[i]);
  }
  return sum;
}

// The predictor as the format defines it, written without branches so that
// the compiler makes vector code of it.
[[gnu::always_inline]] inline std::uint32_t FilterPaeth(const std::uint8_t* x,
                                                        const std::uint8_t* a,
                                                        const std::uint8_t* b,
                                                        const std::uint8_t* c, std::uint8_t* t,
                                                        std::size_t from, std::size_t to) {
  std::uint32_t sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    const std::int16_t left = a[i];
    const std::int16_t up = b[i];
    const std::int16_t corner = c[i];
    const auto pa = static_cast<std::int16_t>(std::abs(up - corner));
    const auto pb = static_cast<std::int16_t>(std::abs(left - corner));
    const auto pc = static_cast<std::int16_t>(std::abs(left + up - 2 * corner));
    const std::int16_t other = pb <= pc ? up : corner;
    const std::int16_t predicted = pa <= pb && pa <= pc ? left : other;
    t[i] = static_cast<std::uint8_t>(x[i] - predicted);
    sum += Magnitude(t[i]);
  }
  return sum;
}

// The sums of the three filters over a block, the filtered bytes of Sub and
// Paeth to `sub` and `paeth`; the same loops compiled for 16 bytes at a time
// (x86-64's SSE2) and for 32 (AVX2), with the same result.
struct BlockSums {
  std::uint32_t none;
  std::uint32_t sub;
  std::uint32_t paeth;
};

BlockSums FilterBlock(const std::uint8_t* x, const std::uint8_t* a, const std::uint8_t* b,
                      const std::uint8_t* c, std::uint8_t* sub, std::uint8_t* paeth,
                      std::size_t from, std::size_t to) {
  return {SumNone(x, from, to), FilterSub(x, a, sub, from, to),
          FilterPaeth(x, a, b, c, paeth, from, to)};
}

__attribute__((target("avx2"))) BlockSums FilterBlockAvx2(
    const std::uint8_t* x, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
    std::uint8_t* sub, std::uint8_t* paeth, std::size_t from, std::size_t to) {
  return {SumNone(x, from, to), FilterSub(x, a, sub, from, to),
          FilterPaeth(x, a, b, c, paeth, from, to)};
}

// The rows being filtered, each held after pixelBytes zeros so that the
// bytes to the left of the first pixel read as 0 with no test in the loops.
// Of the filters, None, Sub and Paeth are tried: on screenshots, Up and
// Average are seldom the best and, chosen by their sums, made the files larger.
class RowFilter {
 public:
  RowFilter(std::size_t rowBytes, std::size_t pixelBytes)
      : n_(rowBytes),
        p_(pixelBytes),
        avx2_(SearchVectors() >= Vectors::Avx2),
        row_(n_ + p_),
        prior_(n_ + p_),
        sub_(n_),
        paeth_(n_) {}

  // Where the next row's samples go.
  std::uint8_t* row() { return row_.data() + p_; }

  // Writes the filter type and the filtered row (rowBytes + 1 bytes) to
  // `out`, then keeps the row as the prior one.
  void Filter(std::uint8_t* out) {
    const std::uint8_t* x = row_.data() + p_;
    const std::uint8_t* a = row_.data();
    const std::uint8_t* b = prior_.data() + p_;
    const std::uint8_t* c = prior_.data();
    std::uint64_t none = 0;
    std::uint64_t sub = 0;
    std::uint64_t paeth = 0;
    for (std::size_t from = 0; from < n_; from += kSumBlock) {
      const std::size_t to = std::min(n_, from + kSumBlock);
      const BlockSums sums = avx2_
                                 ? FilterBlockAvx2(x, a, b, c, sub_.data(), paeth_.data(), from, to)
                                 : FilterBlock(x, a, b, c, sub_.data(), paeth_.data(), from, to);
      none += sums.none;
      sub += sums.sub;
      paeth += sums.paeth;
    }
    // The first of the least sums, in the order of the types.
    PngFilter best = PngFilter::None;
    const std::uint8_t* bytes = x;
    if (sub < none) {
      best = PngFilter::Sub;
      bytes = sub_.data();
    }
    if (paeth < std::min(none, sub)) {
      best = PngFilter::Paeth;
      bytes = paeth_.data();
    }
    out[0] = static_cast<std::uint8_t>(best);
    std::memcpy(out + 1, bytes, n_);
    std::swap(row_, prior_);
  }

 private:
  std::size_t n_;
  std::size_t p_;
  bool avx2_;  // the vector level when made
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> prior_;
  std::vector<std::uint8_t> sub_;
  std::vector<std::uint8_t> paeth_;
};

// Gathers the compressed stream into IDAT chunks of kPngDataChunkBytes.
class ChunkWriter {
 public:
  explicit ChunkWriter(const ByteSink& sink) : sink_(sink) { data_.reserve(kPngDataChunkBytes); }

  void Add(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), kPngDataChunkBytes - data_.size());
      data_.insert(data_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      bytes = bytes.subspan(n);
      if (data_.size() == kPngDataChunkBytes) Flush();
    }
  }
  void Flush() {
    if (data_.empty()) return;
    WritePngChunk(sink_, "IDAT", data_);
    data_.clear();
  }

 private:
  const ByteSink& sink_;
  std::vector<std::uint8_t> data_;
};

// The rows filtered and held whole, compressed by libdeflate at once.
void WriteWhole(const PngImageLayout& layout, const PngRowSource& rows, const ByteSink& sink) {
  const std::size_t stride = layout.rowBytes + 1;
  const std::size_t filteredBytes = stride * static_cast<std::size_t>(layout.height);
  // Every byte is written below.
  auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(filteredBytes);
  if (layout.filtered) {
    RowFilter filter(layout.rowBytes, layout.pixelBytes);
    for (std::int32_t y = 0; y < layout.height; ++y) {
      rows(y, filter.row());
      filter.Filter(filtered.get() + stride * static_cast<std::size_t>(y));
    }
  } else {
    for (std::int32_t y = 0; y < layout.height; ++y) {
      std::uint8_t* out = filtered.get() + stride * static_cast<std::size_t>(y);
      out[0] = 0;
      rows(y, out + 1);
    }
  }
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(layout.filtered ? kCompressionLevel : kUnfilteredLevel),
      libdeflate_free_compressor);
  if (!compressor) throw std::bad_alloc();
  // Left uninitialised: only the pages the stream reaches are taken, a
  // fraction of its bound for most pictures.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredBytes);
  const auto stream = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
  const std::size_t size = libdeflate_zlib_compress(compressor.get(), filtered.get(), filteredBytes,
                                                    stream.get(), bound);
  if (size == 0) throw Failure(messages::kStreamWriteError);
  filtered.reset();
  const std::span<const std::uint8_t> all(stream.get(), size);
  for (std::size_t at = 0; at < size; at += kPngDataChunkBytes)
    WritePngChunk(sink, "IDAT", all.subspan(at, std::min(kPngDataChunkBytes, size - at)));
}

struct Deflater {
  z_stream z{};
  explicit Deflater(int strategy) {
    const int result = deflateInit2(&z, kCompressionLevel, Z_DEFLATED, 15, 8, strategy);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) throw Failure(messages::kStreamWriteError);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { deflateEnd(&z); }
};

// The rows filtered and compressed by zlib one at a time.
void WriteByRows(const PngImageLayout& layout, const PngRowSource& rows, const ByteSink& sink) {
  Deflater deflater(layout.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY);
  z_stream& z = deflater.z;
  ChunkWriter chunks(sink);
  std::vector<std::uint8_t> out(kPngDataChunkBytes);
  std::vector<std::uint8_t> line(layout.rowBytes + 1);
  RowFilter filter(layout.filtered ? layout.rowBytes : 0, layout.pixelBytes);
  // Fed in pieces that zlib's 32-bit counts hold, however long the row.
  constexpr std::size_t kPieceBytes = std::size_t{1} << 30;
  auto deflate = [&](std::uint8_t* in, std::size_t size, int flush) {
    do {
      const std::size_t piece = std::min(size, kPieceBytes);
      const int now = piece == size ? flush : Z_NO_FLUSH;
      z.next_in = in;
      z.avail_in = static_cast<uInt>(piece);
      int result = Z_OK;
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        result = ::deflate(&z, now);
        if (result == Z_STREAM_ERROR) throw Failure(messages::kStreamWriteError);
        chunks.Add(std::span<const std::uint8_t>(out.data(), out.size() - z.avail_out));
      } while (z.avail_out == 0 || (now == Z_FINISH && result != Z_STREAM_END));
      in += piece;
      size -= piece;
    } while (size != 0);
  };
  for (std::int32_t y = 0; y < layout.height; ++y) {
    if (layout.filtered) {
      rows(y, filter.row());
      filter.Filter(line.data());
    } else {
      line[0] = 0;
      rows(y, line.data() + 1);
    }
    deflate(line.data(), line.size(), Z_NO_FLUSH);
  }
  deflate(nullptr, 0, Z_FINISH);
  chunks.Flush();
}

}  // namespace

void WritePngChunk(const ByteSink& sink, const char (&type)[5],
                   std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 8> head{};
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) {
    head[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    head[4 + i] = static_cast<std::uint8_t>(type[i]);
  }
  std::uint32_t crc = libdeflate_crc32(0, head.data() + 4, 4);
  // libdeflate takes a null buffer for "start again at 0".
  if (!data.empty()) crc = libdeflate_crc32(crc, data.data(), data.size());
  std::array<std::uint8_t, 4> tail{};
  for (int i = 0; i < 4; ++i) tail[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  sink(head);
  if (!data.empty()) sink(data);
  sink(tail);
}

std::size_t PngImageDataWorkBytes(const PngImageLayout& layout, std::size_t wholeStreamBytes) {
  if (layout.height <= 0) return 0;
  // libdeflate's compressor at levels 6 and 7 takes 656 KiB; zlib's at
  // level 6, its window and hash, 256 KiB, and its own state.
  constexpr std::size_t kCompressorBytes = std::size_t{1} << 20;
  constexpr std::size_t kZlibBytes = std::size_t{512} << 10;
  const std::size_t stride = layout.rowBytes + 1;
  // The filter's four rows, a line and a chunk's data beside.
  const std::size_t rows = 5 * stride + 2 * kPngDataChunkBytes;
  if (stride > wholeStreamBytes / static_cast<std::size_t>(layout.height)) return kZlibBytes + rows;
  const std::size_t filtered = stride * static_cast<std::size_t>(layout.height);
  // The stream's bound: the rows, 5 bytes a block of 5000 bytes or more, and
  // a few more.
  return 2 * filtered + filtered / 1000 + 64 + kCompressorBytes + rows;
}

void WritePngImageData(const PngImageLayout& layout, const PngRowSource& rows, const ByteSink& sink,
                       std::size_t wholeStreamBytes) {
  if (layout.height <= 0) return;
  const std::size_t stride = layout.rowBytes + 1;
  if (stride <= wholeStreamBytes / static_cast<std::size_t>(layout.height))
    WriteWhole(layout, rows, sink);
  else
    WriteByRows(layout, rows, sink);
}

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
