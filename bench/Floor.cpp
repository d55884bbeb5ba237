// The floor: the least work a program must do for the series run, written as
// a plain loop straight on libjpeg-turbo, with nothing of the engine. For each
// existing DIR/ECRANnn.bmp (24 bits, or 8 bits with a colour table, bottom-up,
// uncompressed): read the file into a reused buffer, find the four corners in
// one pass over the pixels, copy the crop out, write its BMP file, encode it
// as a baseline JPEG (quality 90, 4:2:0, float DCT) and write that.
//
// Usage: bench_floor DIR HG HD BG BD [THREADS]
//   HG..BD are the colour texts (0x00BBGGRR in decimal) of the four corners.
//   THREADS 2 runs two pictures at once, each thread taking the next number.
// Writes DIR/FloorECRANnn.bmp and .jpg; prints the number of pictures done.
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace pivex::bench {
namespace {

struct Job {
  std::string dir;
  std::array<std::int32_t, 4> colours{};  // HG, HD, BG, BD
};

std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16), p[3] = static_cast<std::uint8_t>(v >> 24);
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
  // Each colour's bytes blue, green, red repeated over 96 bytes.
  alignas(32) std::uint8_t bytes[4][96];
  explicit Patterns(const std::array<std::int32_t, 4>& colours) {
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 96; ++i)
        bytes[c][i] = static_cast<std::uint8_t>(colours[c] >> (8 * (2 - i % 3)));
  }
};

void SearchPixels24(const std::uint8_t* row, std::int32_t from, std::int32_t to, std::int32_t y,
                    const std::array<std::int32_t, 4>& colours, Corners& corners) {
  for (std::int32_t x = from; x < to; ++x) {
    const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
    const std::int32_t v = p[2] | (p[1] << 8) | (p[0] << 16);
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
                                                 const Patterns& patterns, Corners& corners) {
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
    SearchPixels24(row, x, x + 32, y, colours, corners);
  }
  SearchPixels24(row, x, width, y, colours, corners);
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
  ~Worker() { jpeg_destroy_compress(&cinfo_); }

  enum Phase { kFind, kLoad, kSearch, kCrop, kBmp, kJpegEncode, kJpegWrite, kPhases };
  static constexpr const char* kPhaseNames[kPhases] = {
      "find", "load", "search", "crop", "bmp-encode+write", "jpeg-encode", "jpeg-write"};
  std::array<double, kPhases> phaseMs{};

  // Returns false when the file is missing; exits on a bad file.
  bool Do(int number) {
    auto t = std::chrono::steady_clock::now();
    auto lap = [&](Phase p) {
      const auto now = std::chrono::steady_clock::now();
      phaseMs[p] += std::chrono::duration<double, std::milli>(now - t).count();
      t = now;
    };
    char name[48];
    std::snprintf(name, sizeof name, "/ECRAN%02d.bmp", number);
    const std::string path = job_.dir + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    lap(kFind);
    std::size_t size = 0;
    if (!ReadWhole(path, file_, size) || size < 54 || file_[0] != 'B' || file_[1] != 'M')
      Die(path, "unreadable");
    const std::uint8_t* f = file_.data();
    const std::uint32_t offBits = Get32(f + 10);
    const std::int32_t width = static_cast<std::int32_t>(Get32(f + 18));
    const std::int32_t height = static_cast<std::int32_t>(Get32(f + 22));
    const int bits = f[28];
    if (Get32(f + 14) < 40 || Get32(f + 30) != 0 || (bits != 24 && bits != 8) || width <= 0 ||
        height <= 0)
      Die(path, "not a plain bottom-up 24- or 8-bit BMP");
    const std::size_t rowLen = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    if (offBits + rowLen * height > size) Die(path, "short file");
    const std::uint8_t* pixels = f + offBits;  // bottom row first
    auto row = [&](std::int32_t y) {
      return pixels + rowLen * static_cast<std::size_t>(height - 1 - y);
    };

    std::array<std::uint8_t, 1024> table{};
    std::vector<std::pair<std::uint8_t, int>> entries;
    std::uint32_t tableCount = 0;
    if (bits == 8) {
      tableCount = Get32(f + 46) ? Get32(f + 46) : 256;
      const std::uint8_t* src = f + 14 + Get32(f + 14);
      std::memcpy(table.data(), src, 4 * std::min<std::uint32_t>(tableCount, 256));
      for (std::uint32_t i = 0; i < std::min<std::uint32_t>(tableCount, 256); ++i) {
        const std::int32_t v = src[4 * i + 2] | (src[4 * i + 1] << 8) | (src[4 * i] << 16);
        for (int c = 0; c < 4; ++c)
          if (v == job_.colours[c]) entries.push_back({static_cast<std::uint8_t>(i), c});
      }
    }

    lap(kLoad);

    // One pass over the pixels, top row first.
    Corners corners;
    const Patterns patterns(job_.colours);
    for (std::int32_t y = 0; y < height; ++y) {
      if (bits == 24)
        SearchRow24(row(y), width, y, job_.colours, patterns, corners);
      else if (!entries.empty())
        SearchRow8(row(y), width, y, entries, corners);
    }
    // A corner not found ends at the far corner of the (width + 1) x
    // (height + 1) search area.
    const std::array<std::int32_t, 4> farX = {width, 0, width, 0}, farY = {height, height, 0, 0};
    for (int c = 0; c < 4; ++c)
      if (!corners.hit[c]) corners.x[c] = farX[c], corners.y[c] = farY[c];
    const std::int32_t left = std::min(corners.x[0], corners.x[2]);
    const std::int32_t top = std::min(corners.y[0], corners.y[1]);
    const std::int32_t right = std::max(corners.x[3], corners.x[1]);
    const std::int32_t bottom = std::max(corners.y[3], corners.y[2]);
    const std::int32_t cw = right - left, ch = bottom - top;
    if (cw <= 0 || ch <= 0 || left < 0 || top < 0 || right > width || bottom > height)
      Die(path, "no proper crop rectangle");

    lap(kSearch);

    // The crop: rows of the file buffer, top row first, in the picture's format.
    const std::size_t bpp = static_cast<std::size_t>(bits / 8);
    const std::size_t cropRowLen = (static_cast<std::size_t>(cw) * bits + 31) / 32 * 4;
    auto cropRow = [&](std::int32_t y) { return row(top + y) + bpp * left; };
    lap(kCrop);

    // The BMP file: headers, the table, the rows bottom-up.
    const std::size_t tableLen = bits == 8 ? 4 * std::min<std::uint32_t>(tableCount, 256) : 0;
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
    b[26] = 1, b[28] = static_cast<std::uint8_t>(bits);
    Put32(b + 34, static_cast<std::uint32_t>(cropRowLen * ch));
    std::memcpy(b + 38, f + 38, 8);  // the input's densities
    Put32(b + 46, bits == 8 ? static_cast<std::uint32_t>(tableLen / 4) : 0);
    if (tableLen) std::memcpy(b + 54, table.data(), tableLen);
    for (std::int32_t y = 0; y < ch; ++y) {
      std::uint8_t* dst = b + cropOff + cropRowLen * static_cast<std::size_t>(ch - 1 - y);
      std::memcpy(dst, cropRow(y), bpp * cw);
      std::memset(dst + bpp * cw, 0, cropRowLen - bpp * cw);
    }
    const std::string base = job_.dir + "/FloorECRAN" + std::string(name + 6, name + 8);
    if (!WriteWhole(base + ".bmp", b, bmpSize)) Die(base, "cannot write the BMP file");

    lap(kBmp);

    // The JPEG file.
    if (setjmp(error_.jump)) Die(base, "JPEG error");
    cinfo_.image_width = static_cast<JDIMENSION>(cw);
    cinfo_.image_height = static_cast<JDIMENSION>(ch);
    cinfo_.input_components = 3;
    cinfo_.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo_);
    cinfo_.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo_, 90, TRUE);
    jpeg_start_compress(&cinfo_, TRUE);
    if (rgbRow_.size() < 3 * static_cast<std::size_t>(cw))
      rgbRow_.resize(3 * static_cast<std::size_t>(cw));
    while (cinfo_.next_scanline < cinfo_.image_height) {
      const std::uint8_t* src = cropRow(static_cast<std::int32_t>(cinfo_.next_scanline));
      JSAMPROW rowPtr = const_cast<JSAMPROW>(src);  // the encoder only reads it
      if (bits == 8) {
        for (std::int32_t x = 0; x < cw; ++x) std::memcpy(&rgbRow_[3 * x], &table[4 * src[x]], 3);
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

  const Job& job_;
  std::vector<std::uint8_t> file_, bmp_, jpeg_, rgbRow_;
  jpeg_compress_struct cinfo_{};
  JpegError error_{};
  VectorDest dest_{};
};

}  // namespace
}  // namespace pivex::bench

int main(int argc, char** argv) {
  using namespace pivex::bench;
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s DIR HG HD BG BD [THREADS]\n", argv[0]);
    return 2;
  }
  Job job;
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
        std::fprintf(stderr, "%s %.3f\n", Worker::kPhaseNames[p], worker.phaseMs[p] / done);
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
