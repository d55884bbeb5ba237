#pragma once

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// PNG files built in code for tests, encoded by the PNG library from rows of
// samples as the file holds them, and the chunk surgery that damages them.
namespace pivex::testsupport {

struct PngLayout {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  std::uint8_t bitDepth = 8;
  bool interlaced = false;
  std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue
  std::vector<std::uint8_t> paletteAlpha;            // a transparency chunk when not empty
};

inline unsigned PngChannels(std::uint8_t colourType) {
  switch (colourType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Bytes a row of samples takes.
inline std::size_t PngRowBytes(const PngLayout& layout) {
  return (static_cast<std::size_t>(layout.width) * PngChannels(layout.colourType) *
              layout.bitDepth +
          7) /
         8;
}

// The PNG file of `samples`: rows of PngRowBytes each, big-endian 16-bit.
inline std::vector<std::uint8_t> MakePng(const PngLayout& layout,
                                         const std::vector<std::uint8_t>& samples) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = layout.width;
  ihdr.height = layout.height;
  ihdr.bit_depth = layout.bitDepth;
  ihdr.color_type = layout.colourType;
  ihdr.interlace_method = layout.interlaced ? 1 : 0;
  int result = spng_set_ihdr(ctx, &ihdr);
  if (!layout.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(layout.palette.size());
    for (std::size_t i = 0; i < layout.palette.size(); ++i)
      plte.entries[i] = {layout.palette[i][0], layout.palette[i][1], layout.palette[i][2], 255};
    if (result == 0) result = spng_set_plte(ctx, &plte);
  }
  if (!layout.paletteAlpha.empty()) {
    spng_trns trns{};
    trns.n_type3_entries = static_cast<std::uint32_t>(layout.paletteAlpha.size());
    for (std::size_t i = 0; i < layout.paletteAlpha.size(); ++i)
      trns.type3_alpha[i] = layout.paletteAlpha[i];
    if (result == 0) result = spng_set_trns(ctx, &trns);
  }
  if (result == 0)
    result =
        spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE);
  std::size_t size = 0;
  void* buffer = result == 0 ? spng_get_png_buffer(ctx, &size, &result) : nullptr;
  spng_ctx_free(ctx);
  if (buffer == nullptr)
    throw std::runtime_error(std::string("PNG test file: ") + spng_strerror(result));
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::vector<std::uint8_t> file(bytes, bytes + size);
  free(buffer);
  return file;
}

// The samples of a PNG file as the library decodes them (big-endian
// 16-bit), and its header.
inline std::vector<std::uint8_t> PngSamples(std::span<const std::uint8_t> file, spng_ihdr& ihdr) {
  spng_ctx* ctx = spng_ctx_new(0);
  int result = spng_set_png_buffer(ctx, file.data(), file.size());
  if (result == 0) result = spng_get_ihdr(ctx, &ihdr);
  std::size_t size = 0;
  if (result == 0) result = spng_decoded_image_size(ctx, SPNG_FMT_RAW, &size);
  std::vector<std::uint8_t> samples(size);
  if (result == 0) result = spng_decode_image(ctx, samples.data(), size, SPNG_FMT_RAW, 0);
  spng_ctx_free(ctx);
  if (result != 0) throw std::runtime_error(std::string("PNG test file: ") + spng_strerror(result));
  return samples;
}

inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

inline void PutBigEndian32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Where the first chunk of that type starts (its length field).
inline std::size_t FindChunk(const std::vector<std::uint8_t>& file, const char* type) {
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    if (std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
    at += 12 + BigEndian32(file.data() + at);
  }
  throw std::runtime_error(std::string("PNG test file: no chunk ") + type);
}

// Makes the checksum of the chunk at `at` right again after its bytes changed.
inline void FixChunkCrc(std::vector<std::uint8_t>& file, std::size_t at) {
  const std::uint32_t length = BigEndian32(file.data() + at);
  PutBigEndian32(file.data() + at + 8 + length,
                 Crc32(std::span<const std::uint8_t>(file.data() + at + 4, length + 4)));
}

// A zlib stream of `raw` at that level, ended (Z_FINISH) or left open after
// its last bytes (Z_SYNC_FLUSH, no final block and no checksum).
inline std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& raw, bool ended,
                                          int level = 6) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("zlib");
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());  // zlib reads it only
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, ended ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != (ended ? Z_STREAM_END : Z_OK)) throw std::runtime_error("zlib");
  return out;
}

// The file with its picture data chunks (IDAT) replaced by chunks of those
// data, in order, each with its right checksum.
inline std::vector<std::uint8_t> WithPictureData(
    const std::vector<std::uint8_t>& file, const std::vector<std::vector<std::uint8_t>>& data) {
  std::vector<std::uint8_t> out(file.begin(), file.begin() + 8);
  bool placed = false;
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::size_t next = at + 12 + BigEndian32(file.data() + at);
    if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   file.begin() + static_cast<std::ptrdiff_t>(at + 8), "IDAT")) {
      if (!placed) {
        for (const std::vector<std::uint8_t>& chunk : data) {
          const std::size_t start = out.size();
          out.resize(start + 8);
          PutBigEndian32(out.data() + start, static_cast<std::uint32_t>(chunk.size()));
          std::copy_n("IDAT", 4, out.begin() + static_cast<std::ptrdiff_t>(start + 4));
          out.insert(out.end(), chunk.begin(), chunk.end());
          out.resize(out.size() + 4);
          FixChunkCrc(out, start);
        }
        placed = true;
      }
    } else {
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(next));
    }
    at = next;
  }
  return out;
}

// A chunk of a PNG file: its type and its data.
struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// The chunks of a file, in order.
inline std::vector<PngChunk> PngChunks(const std::vector<std::uint8_t>& file) {
  std::vector<PngChunk> chunks;
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::size_t length = BigEndian32(file.data() + at);
    if (at + 12 + length > file.size()) break;
    chunks.push_back(
        {std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     file.begin() + static_cast<std::ptrdiff_t>(at + 8)),
         std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                   file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
    at += 12 + length;
  }
  return chunks;
}

// The file with `chunks` put before its first chunk of type `before`, each
// with its right checksum.
inline std::vector<std::uint8_t> WithChunksBefore(const std::vector<std::uint8_t>& file,
                                                  const char* before,
                                                  const std::vector<PngChunk>& chunks) {
  std::vector<std::uint8_t> bytes;
  for (const PngChunk& chunk : chunks) {
    const std::size_t start = bytes.size();
    bytes.resize(start + 8);
    PutBigEndian32(bytes.data() + start, static_cast<std::uint32_t>(chunk.data.size()));
    std::copy_n(chunk.type.begin(), 4, bytes.begin() + static_cast<std::ptrdiff_t>(start + 4));
    bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
    bytes.resize(bytes.size() + 4);
    FixChunkCrc(bytes, start);
  }
  std::vector<std::uint8_t> out = file;
  const std::size_t at = FindChunk(file, before);
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  return out;
}

// The bytes a zlib stream inflates to.
inline std::vector<std::uint8_t> Inflated(std::span<const std::uint8_t> stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib");
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[16384];
  z.next_in = const_cast<Bytef*>(stream.data());  // zlib reads it only
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib stream");
  return out;
}

// The filters as PNG defines them, applied to row x of n bytes (prior the row
// above, zeros for the first), pixels of p bytes.
inline std::vector<std::uint8_t> FilteredRow(int type, const std::uint8_t* x,
                                             const std::uint8_t* prior, std::size_t n,
                                             std::size_t p) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= p ? x[i - p] : 0;
    const int b = prior[i];
    const int c = i >= p ? prior[i - p] : 0;
    int predicted = 0;
    switch (type) {
      case 1:
        predicted = a;
        break;
      case 2:
        predicted = b;
        break;
      case 3:
        predicted = (a + b) / 2;
        break;
      case 4: {
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        break;
      }
      default:
        break;
    }
    out[i] = static_cast<std::uint8_t>(x[i] - predicted);
  }
  return out;
}

}  // namespace pivex::testsupport
