// The floor: the least work a program must do for the series run, written as
// a plain loop straight on libjpeg-turbo (and libspng for PNG files), with
// nothing of the engine but the PNG picture data's encoder. For each existing DIR/ECRANnn.bmp (24
// bits, or 8 bits with a colour table, bottom-up, uncompressed): read the file into a reused
// buffer, find the four corners in one pass over the pixels, copy the crop
// out, write its BMP file, encode it as a baseline JPEG (quality 90, 4:2:0,
// float DCT) and write that.
//
// With --png, each existing DIR/ECRANnn.png (8-bit RGB or 8-bit palette, not
// interlaced: what the benchmark's series hold): read the file whole, decode
// it whole with libspng into a reused buffer in the PNG's own samples (RGB
// bytes, or palette indices), which is what pivex-batch decodes a row at a
// time, find the four corners in one pass, encode the crop's rows straight
// from that buffer as a PNG in the source's colour type, depth and palette
// as pivex-batch does (libspng for the chunks before the picture data, then
// the engine's WritePngImageData: its filter choice for RGB, none for palette
// indices, libdeflate; one can do less only with other bytes), write it, then the JPEG file as for
// a BMP. run_bench.py compares every crop file the floor writes with pivex-batch's, byte for byte.
//
// Usage: bench_floor [--png] DIR HG HD BG BD [THREADS]
//   HG..BD are the colour texts (0x00BBGGRR in decimal) of the four corners.
//   THREADS 2 runs two pictures at once, each thread taking the next number.
// Writes DIR/FloorECRANnn.bmp (or .png) and .jpg; prints the number of
// pictures done.
// With FLOOR_PHASES=1 in the environment, it also prints to standard error
// the milliseconds per picture of each phase (one thread).

#include <fcntl.h>
#include <immintrin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <libdeflate.h>
#include <spng.h>

#include "engine/formats/png/PngImageData.h"
#include "engine/formats/png/PngUnfilter.h"
#include "engine/picture/SearchVectors.h"

namespace pivex::bench {
namespace {

struct Job {
  std::string dir;
  std::array<std::int32_t, 4> colours{};  // HG, HD, BG, BD
  bool png = false;
};

std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16), p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t Get32Big(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& buffer, std::size_t& size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return close(fd), false;
  size = static_cast<std::size_t>(st.st_size);
  if (buffer.size() < size) buffer.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, buffer.data() + done, size - done);
    if (n <= 0) return close(fd), false;
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0;
}

bool WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) return close(fd), false;
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0;
}

// The corner positions: each search's rule applied to the hits of one pass
// that goes over the rows from the top, each row from the left.
struct Corners {
  std::array<std::int32_t, 4> x{}, y{};
  std::array<bool, 4> hit{};
  void Hit(int c, std::int32_t px, std::int32_t py) {
    const bool better = !hit[c] || (c == 0   ? px < x[c]
                                    : c == 1 ? px > x[c]
                                    : c == 2 ? px <= x[c]
                                             : px >= x[c]);
    if (better) x[c] = px, y[c] = py, hit[c] = true;
  }
};

// 24-bit rows: 16 pixels (48 bytes) at a time, each colour compared as three
// 16-byte patterns; a pixel matches when its three byte lanes all do.
struct Patterns {
  // Each colour's bytes in the pixels' order (blue, green, red for a BMP;
  // red, green, blue for a PNG) repeated over 96 bytes.
  alignas(32) std::uint8_t bytes[4][96];
  Patterns(const std::array<std::int32_t, 4>& colours, bool rgb) {
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 96; ++i)
        bytes[c][i] = static_cast<std::uint8_t>(colours[c] >> (8 * (rgb ? i % 3 : 2 - i % 3)));
  }
};

void SearchPixels24(const std::uint8_t* row, std::int32_t from, std::int32_t to, std::int32_t y,
                    const std::array<std::int32_t, 4>& colours, bool rgb, Corners& corners) {
  for (std::int32_t x = from; x < to; ++x) {
    const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
    const std::int32_t v =
        rgb ? p[0] | (p[1] << 8) | (p[2] << 16) : p[2] | (p[1] << 8) | (p[0] << 16);
    for (int c = 0; c < 4; ++c)
      if (v == colours[c]) corners.Hit(c, x, y);
  }
}

// 24-bit rows, 32 pixels (96 bytes) at a time: each byte is compared with the
// byte of each colour at its place in the pixel, and the byte matches of all
// colours are or-ed together; a pixel whose three bytes all match some colour
// is then checked one colour at a time (rare: the markers are rare).
__attribute__((target("avx2"))) void SearchRow24(const std::uint8_t* row, std::int32_t width,
                                                 std::int32_t y,
                                                 const std::array<std::int32_t, 4>& colours,
                                                 bool rgb, const Patterns& patterns,
                                                 Corners& corners) {
  __m256i pat[4][3];
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 3; ++k)
      pat[c][k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(patterns.bytes[c] + 32 * k));
  std::int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
    __m256i e[3];
    for (int k = 0; k < 3; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
      e[k] = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v, pat[0][k]), _mm256_cmpeq_epi8(v, pat[1][k])),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, pat[2][k]), _mm256_cmpeq_epi8(v, pat[3][k])));
    }
    // Bytes 0-63 hold pixels 0 to 20 whole, bytes 32-95 pixels 11 to 31.
    const std::uint64_t m0 = static_cast<std::uint32_t>(_mm256_movemask_epi8(e[0]));
    const std::uint64_t m1 = static_cast<std::uint32_t>(_mm256_movemask_epi8(e[1]));
    const std::uint64_t m2 = static_cast<std::uint32_t>(_mm256_movemask_epi8(e[2]));
    const std::uint64_t low = m0 | (m1 << 32), high = m1 | (m2 << 32);
    if (((low & (low >> 1) & (low >> 2) & 0x1249249249249249ull) |
         (high & (high >> 1) & (high >> 2) & 0x2492492492492492ull)) == 0)
      continue;
    SearchPixels24(row, x, x + 32, y, colours, rgb, corners);
  }
  // The registers' upper halves cleared before the plain SSE code that
  // follows (the compiler leaves them set before its tail call): left set,
  // they slow every SSE instruction after, the PNG and JPEG encoders' too.
  _mm256_zeroupper();
  SearchPixels24(row, x, width, y, colours, rgb, corners);
}

// 8-bit rows: the table entries of each colour, compared 16 indices at a time.
void SearchRow8(const std::uint8_t* row, std::int32_t width, std::int32_t y,
                const std::vector<std::pair<std::uint8_t, int>>& entries, Corners& corners) {
  std::int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    __m128i eq = _mm_setzero_si128();
    for (const auto& e : entries)
      eq = _mm_or_si128(eq, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(e.first))));
    if (_mm_movemask_epi8(eq) == 0) continue;
    for (int i = 0; i < 16; ++i)
      for (const auto& e : entries)
        if (row[x + i] == e.first) corners.Hit(e.second, x + i, y);
  }
  for (; x < width; ++x)
    for (const auto& e : entries)
      if (row[x] == e.first) corners.Hit(e.second, x, y);
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// A destination that grows one reused buffer.
struct VectorDest {
  jpeg_destination_mgr mgr;
  std::vector<std::uint8_t>* out;
  static void Init(j_compress_ptr cinfo) {
    auto* self = reinterpret_cast<VectorDest*>(cinfo->dest);
    if (self->out->size() < 65536) self->out->resize(65536);
    self->mgr.next_output_byte = self->out->data();
    self->mgr.free_in_buffer = self->out->size();
  }
  static boolean Empty(j_compress_ptr cinfo) {
    auto* self = reinterpret_cast<VectorDest*>(cinfo->dest);
    const std::size_t used = self->out->size();
    self->out->resize(used * 2);
    self->mgr.next_output_byte = self->out->data() + used;
    self->mgr.free_in_buffer = self->out->size() - used;
    return TRUE;
  }
  static void Term(j_compress_ptr) {}
};

// A picture as the floor holds it: rows `stride` bytes apart from the top
// row (negative for a bottom-up BMP), of 24-bit pixels or of 8-bit indices
// into the table (4 bytes an entry, in the pixels' byte order).
struct View {
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t stride = 0;
  std::int32_t width = 0, height = 0;
  int bits = 24;
  bool rgb = false;  // bytes red, green, blue (PNG), not blue, green, red (BMP)
  const std::uint8_t* row(std::int32_t y) const { return top + stride * y; }
};

// The PNG encoder's output, gathered in one reused buffer.
int AppendPng(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + length);
  return 0;
}

// One worker: its own buffers, reused from picture to picture.
class Worker {
 public:
  explicit Worker(const Job& job) : job_(job) {
    cinfo_.err = jpeg_std_error(&error_.mgr);
    error_.mgr.error_exit = [](j_common_ptr c) {
      std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
    };
    jpeg_create_compress(&cinfo_);
    dest_.mgr.init_destination = VectorDest::Init;
    dest_.mgr.empty_output_buffer = VectorDest::Empty;
    dest_.mgr.term_destination = VectorDest::Term;
    dest_.out = &jpeg_;
    cinfo_.dest = &dest_.mgr;
  }
  ~Worker() {
    jpeg_destroy_compress(&cinfo_);
    if (inflater_ != nullptr) libdeflate_free_decompressor(inflater_);
  }

  enum Phase { kFind, kLoad, kSearch, kCrop, kCropFile, kJpegEncode, kJpegWrite, kPhases };
  std::array<double, kPhases> phaseMs{};
  const char* PhaseName(int phase) const {
    static constexpr const char* kNames[kPhases] = {
        "find", "load", "search", "crop", "bmp-encode+write", "jpeg-encode", "jpeg-write"};
    return phase == kCropFile && job_.png ? "png-encode+write" : kNames[phase];
  }

  // Returns false when the file is missing; exits on a bad file.
  bool Do(int number) {
    auto t = std::chrono::steady_clock::now();
    auto lap = [&](Phase p) {
      const auto now = std::chrono::steady_clock::now();
      phaseMs[p] += std::chrono::duration<double, std::milli>(now - t).count();
      t = now;
    };
    char name[48];
    std::snprintf(name, sizeof name, "/ECRAN%02d.%s", number, job_.png ? "png" : "bmp");
    const std::string path = job_.dir + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    lap(kFind);
    const View v = job_.png ? LoadPng(path) : LoadBmp(path);
    // The table entries of each colour.
    std::vector<std::pair<std::uint8_t, int>> entries;
    for (std::uint32_t i = 0; v.bits == 8 && i < tableCount_; ++i) {
      const std::uint8_t* e = &table_[4 * i];
      const std::int32_t value =
          v.rgb ? e[0] | (e[1] << 8) | (e[2] << 16) : e[2] | (e[1] << 8) | (e[0] << 16);
      for (int c = 0; c < 4; ++c)
        if (value == job_.colours[c]) entries.push_back({static_cast<std::uint8_t>(i), c});
    }
    lap(kLoad);

    // One pass over the pixels, top row first.
    Corners corners;
    const Patterns patterns(job_.colours, v.rgb);
    for (std::int32_t y = 0; y < v.height; ++y) {
      if (v.bits == 24)
        SearchRow24(v.row(y), v.width, y, job_.colours, v.rgb, patterns, corners);
      else if (!entries.empty())
        SearchRow8(v.row(y), v.width, y, entries, corners);
    }
    // A corner not found ends at the far corner of the (width + 1) x
    // (height + 1) search area.
    const std::array<std::int32_t, 4> farX = {v.width, 0, v.width, 0};
    const std::array<std::int32_t, 4> farY = {v.height, v.height, 0, 0};
    for (int c = 0; c < 4; ++c)
      if (!corners.hit[c]) corners.x[c] = farX[c], corners.y[c] = farY[c];
    const std::int32_t left = std::min(corners.x[0], corners.x[2]);
    const std::int32_t top = std::min(corners.y[0], corners.y[1]);
    const std::int32_t right = std::max(corners.x[3], corners.x[1]);
    const std::int32_t bottom = std::max(corners.y[3], corners.y[2]);
    const std::int32_t cw = right - left, ch = bottom - top;
    if (cw <= 0 || ch <= 0 || left < 0 || top < 0 || right > v.width || bottom > v.height)
      Die(path, "no proper crop rectangle");

    lap(kSearch);

    // The crop: rows of the picture's buffer, top row first, in its format.
    const std::size_t bpp = static_cast<std::size_t>(v.bits / 8);
    auto cropRow = [&](std::int32_t y) { return v.row(top + y) + bpp * left; };
    lap(kCrop);

    const std::string base = job_.dir + "/FloorECRAN" + std::string(name + 6, name + 8);
    if (job_.png)
      WritePngCrop(base + ".png", v, cw, ch, cropRow);
    else
      WriteBmpCrop(base + ".bmp", v, cw, ch, cropRow);
    lap(kCropFile);

    // The JPEG file.
    if (setjmp(error_.jump)) Die(base, "JPEG error");
    cinfo_.image_width = static_cast<JDIMENSION>(cw);
    cinfo_.image_height = static_cast<JDIMENSION>(ch);
    cinfo_.input_components = 3;
    cinfo_.in_color_space = v.rgb ? JCS_EXT_RGB : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo_);
    cinfo_.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo_, 90, TRUE);
    jpeg_start_compress(&cinfo_, TRUE);
    if (rgbRow_.size() < 3 * static_cast<std::size_t>(cw))
      rgbRow_.resize(3 * static_cast<std::size_t>(cw));
    while (cinfo_.next_scanline < cinfo_.image_height) {
      const std::uint8_t* src = cropRow(static_cast<std::int32_t>(cinfo_.next_scanline));
      JSAMPROW rowPtr = const_cast<JSAMPROW>(src);  // the encoder only reads it
      if (v.bits == 8) {
        for (std::int32_t x = 0; x < cw; ++x) std::memcpy(&rgbRow_[3 * x], &table_[4 * src[x]], 3);
        rowPtr = rgbRow_.data();
      }
      jpeg_write_scanlines(&cinfo_, &rowPtr, 1);
    }
    jpeg_finish_compress(&cinfo_);
    const std::size_t jpegSize = jpeg_.size() - dest_.mgr.free_in_buffer;
    lap(kJpegEncode);
    if (!WriteWhole(base + ".jpg", jpeg_.data(), jpegSize)) Die(base, "cannot write the JPEG file");
    lap(kJpegWrite);
    return true;
  }

 private:
  [[noreturn]] static void Die(const std::string& path, const char* what) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), what);
    std::exit(1);
  }

  // The BMP file read whole; its pixels stay in the file's buffer.
  View LoadBmp(const std::string& path) {
    std::size_t size = 0;
    if (!ReadWhole(path, file_, size) || size < 54 || file_[0] != 'B' || file_[1] != 'M')
      Die(path, "unreadable");
    const std::uint8_t* f = file_.data();
    const std::uint32_t offBits = Get32(f + 10);
    View v;
    v.width = static_cast<std::int32_t>(Get32(f + 18));
    v.height = static_cast<std::int32_t>(Get32(f + 22));
    v.bits = f[28];
    if (Get32(f + 14) < 40 || Get32(f + 30) != 0 || (v.bits != 24 && v.bits != 8) || v.width <= 0 ||
        v.height <= 0)
      Die(path, "not a plain bottom-up 24- or 8-bit BMP");
    const std::size_t rowLen = (static_cast<std::size_t>(v.width) * v.bits + 31) / 32 * 4;
    if (offBits + rowLen * v.height > size) Die(path, "short file");
    v.stride = -static_cast<std::ptrdiff_t>(rowLen);  // bottom row first
    v.top = f + offBits + rowLen * static_cast<std::size_t>(v.height - 1);
    tableCount_ = 0;
    if (v.bits == 8) {
      tableCount_ = std::min<std::uint32_t>(Get32(f + 46) ? Get32(f + 46) : 256, 256);
      std::memcpy(table_.data(), f + 14 + Get32(f + 14), 4 * tableCount_);
    }
    return v;
  }

  // The BMP file of the crop: headers, the table, the rows bottom-up.
  template <typename CropRow>
  void WriteBmpCrop(const std::string& path, const View& v, std::int32_t cw, std::int32_t ch,
                    const CropRow& cropRow) {
    const std::size_t bpp = static_cast<std::size_t>(v.bits / 8);
    const std::size_t cropRowLen = (static_cast<std::size_t>(cw) * v.bits + 31) / 32 * 4;
    const std::size_t tableLen = v.bits == 8 ? 4 * tableCount_ : 0;
    const std::size_t cropOff = 54 + tableLen, bmpSize = cropOff + cropRowLen * ch;
    if (bmp_.size() < bmpSize) bmp_.resize(bmpSize);
    std::uint8_t* b = bmp_.data();
    std::memset(b, 0, 54);
    b[0] = 'B', b[1] = 'M';
    Put32(b + 2, static_cast<std::uint32_t>(bmpSize));
    Put32(b + 10, static_cast<std::uint32_t>(cropOff));
    Put32(b + 14, 40);
    Put32(b + 18, static_cast<std::uint32_t>(cw));
    Put32(b + 22, static_cast<std::uint32_t>(ch));
    b[26] = 1, b[28] = static_cast<std::uint8_t>(v.bits);
    Put32(b + 34, static_cast<std::uint32_t>(cropRowLen * ch));
    std::memcpy(b + 38, file_.data() + 38, 8);  // the input's densities
    Put32(b + 46, v.bits == 8 ? static_cast<std::uint32_t>(tableLen / 4) : 0);
    if (tableLen) std::memcpy(b + 54, table_.data(), tableLen);
    for (std::int32_t y = 0; y < ch; ++y) {
      std::uint8_t* dst = b + cropOff + cropRowLen * static_cast<std::size_t>(ch - 1 - y);
      std::memcpy(dst, cropRow(y), bpp * cw);
      std::memset(dst + bpp * cw, 0, cropRowLen - bpp * cw);
    }
    if (!WriteWhole(path, b, bmpSize)) Die(path, "cannot write the BMP file");
  }

  // The PNG file read whole and decoded whole, in its own samples, into a
  // reused buffer; the palette kept for the crop's file.
  View LoadPng(const std::string& path) {
    std::size_t size = 0;
    if (!ReadWhole(path, file_, size)) Die(path, "unreadable");
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) Die(path, "no decoder");
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_ihdr ihdr{};
    if (spng_set_png_buffer(ctx, file_.data(), size) != 0 || spng_get_ihdr(ctx, &ihdr) != 0)
      Die(path, "not a PNG file");
    const bool palette = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    if (ihdr.bit_depth != 8 || ihdr.interlace_method != 0 ||
        (!palette && ihdr.color_type != SPNG_COLOR_TYPE_TRUECOLOR))
      Die(path, "not an 8-bit RGB or palette PNG without interlacing");
    tableCount_ = 0;
    if (palette) {
      if (spng_get_plte(ctx, &plte_) != 0) Die(path, "no palette");
      tableCount_ = plte_.n_entries;
      for (std::uint32_t i = 0; i < tableCount_; ++i) {
        table_[4 * i] = plte_.entries[i].red;
        table_[4 * i + 1] = plte_.entries[i].green;
        table_[4 * i + 2] = plte_.entries[i].blue;
      }
    }
    spng_ctx_free(ctx);
    // The picture data: every chunk's checksum checked, the IDAT chunks'
    // stream gathered and inflated whole by libdeflate (its Adler-32
    // checked), then unfiltered in place by the engine's unfilter, the
    // samples of each row read after its filter byte.
    const std::size_t rowBytes = ihdr.width * (palette ? 1 : 3);
    const std::size_t filtered = (rowBytes + 1) * ihdr.height;
    stream_.clear();
    for (std::size_t at = 8; at < size;) {
      if (size - at < 12) Die(path, "damaged PNG file");
      const std::size_t length = Get32Big(file_.data() + at);
      if (length > size - at - 12) Die(path, "damaged PNG file");
      const std::uint8_t* type = file_.data() + at + 4;
      if (libdeflate_crc32(0, type, 4 + length) != Get32Big(type + 4 + length))
        Die(path, "damaged PNG file");
      if (std::memcmp(type, "IDAT", 4) == 0)
        stream_.insert(stream_.end(), type + 4, type + 4 + length);
      at += 12 + length;
    }
    if (pixels_.size() < filtered) pixels_.resize(filtered);
    if (inflater_ == nullptr) inflater_ = libdeflate_alloc_decompressor();
    if (inflater_ == nullptr ||
        libdeflate_zlib_decompress(inflater_, stream_.data(), stream_.size(), pixels_.data(),
                                   filtered, nullptr) != LIBDEFLATE_SUCCESS)
      Die(path, "damaged PNG file");
    const std::size_t pixelBytes = palette ? 1 : 3;
    const pivex::engine::Vectors level = pivex::engine::SearchVectors();
    for (std::size_t y = 0; y < ihdr.height; ++y) {
      std::uint8_t* row = pixels_.data() + (rowBytes + 1) * y;
      if (!pivex::engine::UnfilterRow(row, y == 0 ? nullptr : row - rowBytes, rowBytes, pixelBytes,
                                      level))
        Die(path, "damaged PNG file");
    }
    View v;
    v.width = static_cast<std::int32_t>(ihdr.width);
    v.height = static_cast<std::int32_t>(ihdr.height);
    v.bits = palette ? 8 : 24;
    v.rgb = true;
    v.stride = static_cast<std::ptrdiff_t>(rowBytes + 1);
    v.top = pixels_.data() + 1;
    return v;
  }

  // The PNG file of the crop, in the source's colour type, depth and
  // palette, its rows handed to the encoder straight from the picture.
  template <typename CropRow>
  void WritePngCrop(const std::string& path, const View& v, std::int32_t cw, std::int32_t ch,
                    const CropRow& cropRow) {
    png_.clear();
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) Die(path, "no encoder");
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(cw);
    ihdr.height = static_cast<std::uint32_t>(ch);
    ihdr.bit_depth = 8;
    ihdr.color_type = v.bits == 8 ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
    int r = spng_set_png_stream(ctx, AppendPng, &png_);
    if (r == 0) r = spng_set_ihdr(ctx, &ihdr);
    if (r == 0 && v.bits == 8) r = spng_set_plte(ctx, &plte_);
    if (r == 0) r = spng_encode_chunks(ctx);
    spng_ctx_free(ctx);
    if (r != 0) Die(path, "PNG encoder error");
    engine::PngImageLayout layout;
    layout.rowBytes = static_cast<std::size_t>(cw) * static_cast<std::size_t>(v.bits / 8);
    layout.pixelBytes = v.bits / 8;
    layout.height = ch;
    layout.filtered = v.bits != 8;
    const engine::ByteSink sink = [this](std::span<const std::uint8_t> bytes) {
      png_.insert(png_.end(), bytes.begin(), bytes.end());
    };
    engine::WritePngImageData(
        layout,
        [&](std::int32_t y, std::uint8_t* out) { std::memcpy(out, cropRow(y), layout.rowBytes); },
        sink);
    engine::WritePngChunk(sink, "IEND", {});
    if (!WriteWhole(path, png_.data(), png_.size())) Die(path, "cannot write the PNG file");
  }

  const Job& job_;
  std::vector<std::uint8_t> file_, stream_, pixels_, bmp_, png_, jpeg_, rgbRow_;
  libdeflate_decompressor* inflater_ = nullptr;
  std::array<std::uint8_t, 1024> table_{};
  std::uint32_t tableCount_ = 0;
  spng_plte plte_{};
  jpeg_compress_struct cinfo_{};
  JpegError error_{};
  VectorDest dest_{};
};

}  // namespace
}  // namespace pivex::bench

int main(int argc, char** argv) {
  using namespace pivex::bench;
  Job job;
  if (argc > 1 && std::strcmp(argv[1], "--png") == 0) {
    job.png = true;
    --argc, ++argv;
  }
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: bench_floor [--png] DIR HG HD BG BD [THREADS]\n");
    return 2;
  }
  job.dir = argv[1];
  for (int c = 0; c < 4; ++c)
    job.colours[c] = static_cast<std::int32_t>(std::strtol(argv[2 + c], nullptr, 10));
  const int threads = argc == 7 ? std::atoi(argv[6]) : 1;
  std::atomic<int> next{1}, done{0};
  const char* phases = std::getenv("FLOOR_PHASES");
  const bool showPhases = phases && std::strcmp(phases, "1") == 0;
  auto work = [&] {
    Worker worker(job);
    for (int n = next++; n <= 99; n = next++)
      if (worker.Do(n)) ++done;
    if (showPhases && threads <= 1 && done > 0)
      for (int p = 0; p < Worker::kPhases; ++p)
        std::fprintf(stderr, "%s %.3f\n", worker.PhaseName(p), worker.phaseMs[p] / done);
  };
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
  }
  std::printf("%d\n", done.load());
  return 0;
}
