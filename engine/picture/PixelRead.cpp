/*
 * Turns stored pixels into colours, either one at a time as 0x00BBGGRR values or a row at a time
 * as bytes or opaque words. Both paths take their masks and channel scales from the same two
 * functions, which keeps their colours equal. The row reader prepares its table, scales and vector
 * choice when it is made, so that its reads only look up and shift. The single-pixel read checks
 * its coordinates, while the row reads rely on the caller for theirs. Colour values also get a
 * decimal text form and a strict test of it.
 */
#include "engine/picture/PixelRead.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>

#include "engine/picture/SearchVectors.h"

namespace pivex::engine {
inline namespace picture {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Four 24-bit pixels at a time: 16 bytes read, of which the first 12 are the
// four pixels' blue, green and red. Returns the pixels done.
__attribute__((target("ssse3"))) std::size_t Words24Ssse3(const std::uint8_t* row,
                                                          std::size_t width, std::uint32_t* out) {
  // An index of -1 makes the shuffle write a zero byte, which leaves the top byte of each word
  // free for the opaque bits.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
  std::size_t x = 0;
  // Four pixels are done but six must remain, since five are only 15 bytes. With a width of 10,
  // the passes start at 0 and 4, and the last two pixels are left to the caller.
  for (; x + 6 <= width; x += 4) {  // the 16 bytes read lie inside the row
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque));
  }
  return x;
}

// 24-bit pixels (blue, green, red) as 0xFFRRGGBB words, with SSSE3 when
// `ssse3` is set.
void Words24(const std::uint8_t* row, std::size_t width, std::uint32_t* out, bool ssse3) {
  std::size_t x = 0;
  if (ssse3) x = Words24Ssse3(row, width, out);
  for (; x < width; ++x)
    out[x] = kOpaque | row[3 * x] | (std::uint32_t{row[3 * x + 1]} << 8) |
             (std::uint32_t{row[3 * x + 2]} << 16);
}

std::int32_t TableValue(const PictureFormat& format, unsigned index) {
  if (index >= format.colourTable.size()) return 0;
  const TableColour& c = format.colourTable[index];
  // Red is in the low byte here, the reverse of the row reader's table_, which has blue there.
  return static_cast<std::int32_t>(c.red | (c.green << 8) | (c.blue << 16));
}

unsigned PaletteIndex(const std::uint8_t* row, std::int32_t x, std::uint16_t bitCount) {
  switch (bitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
      return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    default:
      return row[x];
  }
}

}  // namespace

ChannelScale MakeChannelScale(std::uint32_t mask) {
  ChannelScale s;
  s.mask = mask;
  // A zero mask keeps max at 0, which the scale reads as 0 for every pixel; going on would shift
  // by 32, which is undefined.
  if (mask == 0) return s;
  // For the mask 0x07E0 the shift is 5 and max is 63, so a raw 63 reads as 255.
  s.shift = static_cast<unsigned>(std::countr_zero(mask));
  s.max = mask >> s.shift;
  return s;
}

ChannelMasks EffectiveMasks(const PictureFormat& format) {
  const bool sixteen = format.bitCount == 16;
  // Only the red mask decides whether the picture's own masks count; green and blue are then taken
  // as they are, even when zero.
  if (format.compression == Compression::BitFields && format.redMask != 0)
    return {format.redMask, format.greenMask, format.blueMask};
  if (format.compression == Compression::BitFields)
    return sixteen ? ChannelMasks{0xF800, 0x07E0, 0x001F}
                   : ChannelMasks{0xFF0000, 0x00FF00, 0x0000FF};
  return sixteen ? ChannelMasks{0x7C00, 0x03E0, 0x001F}
                 : ChannelMasks{0xFF0000, 0x00FF00, 0x0000FF};
}

std::int32_t ReadPixel(const Picture& picture, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) return kNoColour;
  const PictureFormat& format = picture.format();
  const std::uint8_t* row = picture.row(y);
  switch (format.bitCount) {
    case 1:
    case 4:
    case 8:
      return TableValue(format, PaletteIndex(row, x, format.bitCount));
    case 24: {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
      return static_cast<std::int32_t>(p[2] | (p[1] << 8) | (p[0] << 16));
    }
    case 16:
    case 32: {
      std::uint32_t v = 0;
      if (format.bitCount == 16) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 2;
        v = static_cast<std::uint32_t>(p[0] | (p[1] << 8));
      } else {
        std::memcpy(&v, row + static_cast<std::size_t>(x) * 4, 4);  // little-endian host
      }
      const ChannelMasks m = EffectiveMasks(format);
      // With 5-5-5 masks the pixel 0x7C00 has a raw red of 31, scaled to 255, and gives the colour
      // value 255.
      const std::uint32_t r = MakeChannelScale(m.red)(v);
      const std::uint32_t g = MakeChannelScale(m.green)(v);
      const std::uint32_t b = MakeChannelScale(m.blue)(v);
      return static_cast<std::int32_t>(r | (g << 8) | (b << 16));
    }
    default:
      return 0;
  }
}

BgrRowReader::BgrRowReader(const Picture& picture)
    : picture_(&picture), bitCount_(picture.format().bitCount) {
  // The byte shuffle belongs to the 16-byte level, on the processors that have it.
  static const bool processorHasSsse3 = __builtin_cpu_supports("ssse3");
  // Lowering the level to Scalar turns the shuffle off even where the processor has it.
  ssse3_ = SearchVectors() >= Vectors::Sse2 && processorHasSsse3;
  const PictureFormat& format = picture.format();
  if (bitCount_ <= 8) {
    // A table longer than 256 entries is cut, and a shorter one leaves zeros behind it, so any
    // 8-bit index reads black past the table without a test per pixel.
    const std::size_t n = std::min(format.colourTable.size(), table_.size());
    for (std::size_t i = 0; i < n; ++i) {
      const TableColour& c = format.colourTable[i];
      table_[i] = c.blue | (std::uint32_t{c.green} << 8) | (std::uint32_t{c.red} << 16);
    }
  } else if (bitCount_ == 16 || bitCount_ == 32) {
    const ChannelMasks m = EffectiveMasks(format);
    red_ = MakeChannelScale(m.red);
    green_ = MakeChannelScale(m.green);
    blue_ = MakeChannelScale(m.blue);
    // With these masks the scaling changes nothing, since max is 255, so the reads can copy the
    // bytes as they are.
    plain32_ = bitCount_ == 32 && m.red == 0xFF0000 && m.green == 0xFF00 && m.blue == 0xFF;
  }
}

void BgrRowReader::Read(std::int32_t y, std::int32_t left, std::int32_t width,
                        std::uint8_t* out) const {
  // This must come before the cast: a negative width would become a huge count, and the 8-bit case
  // reads the pixel at w - 1.
  if (width <= 0) return;
  const std::uint8_t* row = picture_->row(y);
  const std::size_t w = static_cast<std::size_t>(width);
  // Pixels of whole bytes with no table: the row from the leftmost pixel
  // read; table pixels are counted from the row's start.
  if (bitCount_ >= 16) row += static_cast<std::size_t>(left) * (bitCount_ / 8);
  switch (bitCount_) {
    case 24:
      std::memcpy(out, row, w * 3);
      return;
    case 8: {
      // Each pixel's three bytes stored as one four-byte word (little-endian
      // host), its fourth byte overwritten by the next pixel; the last pixel
      // byte by byte.
      const std::uint8_t* index = row + left;
      // For w = 2 the one store covers bytes 0 to 3, and the last pixel then writes 3 to 5, so
      // nothing goes past the row's 3 * w bytes.
      for (std::size_t x = 0; x + 1 < w; ++x) std::memcpy(out + 3 * x, &table_[index[x]], 4);
      const std::uint32_t last = table_[index[w - 1]];
      out[3 * (w - 1)] = static_cast<std::uint8_t>(last);
      out[3 * (w - 1) + 1] = static_cast<std::uint8_t>(last >> 8);
      out[3 * (w - 1) + 2] = static_cast<std::uint8_t>(last >> 16);
      return;
    }
    case 1:
    case 4:
      for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t c = table_[PaletteIndex(row, left + x, bitCount_)];
        *out++ = static_cast<std::uint8_t>(c);
        *out++ = static_cast<std::uint8_t>(c >> 8);
        *out++ = static_cast<std::uint8_t>(c >> 16);
      }
      return;
    case 16:
    case 32:
      if (plain32_) {
        for (std::size_t x = 0; x < w; ++x) {
          out[3 * x] = row[4 * x];
          out[3 * x + 1] = row[4 * x + 1];
          out[3 * x + 2] = row[4 * x + 2];
        }
        return;
      }
      for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t v;
        if (bitCount_ == 16) {
          v = static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
        } else {
          std::memcpy(&v, row + 4 * x, 4);
        }
        out[3 * x] = blue_(v);
        out[3 * x + 1] = green_(v);
        out[3 * x + 2] = red_(v);
      }
      return;
    default:
      std::memset(out, 0, w * 3);
  }
}

void BgrRowReader::ReadWords(std::int32_t y, std::int32_t left, std::int32_t width,
                             std::uint32_t* out) const {
  if (width <= 0) return;
  const std::uint8_t* row = picture_->row(y);
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t from = static_cast<std::size_t>(left);
  if (bitCount_ == 24) {
    Words24(row + from * 3, w, out, ssse3_);
  } else if (bitCount_ == 8) {
    // The table's entries already have the word's layout, so only the opaque byte is added.
    for (std::size_t x = 0; x < w; ++x) out[x] = kOpaque | table_[row[from + x]];
  } else if (plain32_) {
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t v = 0;
      std::memcpy(&v, row + 4 * (from + x), 4);  // little-endian host
      // The fourth byte may hold alpha, so it is cleared before the opaque byte goes in.
      out[x] = kOpaque | (v & 0xFFFFFFu);
    }
  } else {
    // The other formats through their blue, green and red bytes, a piece at
    // a time.
    constexpr std::int32_t kPiece = 256;
    std::uint8_t bgr[3 * kPiece];
    for (std::int32_t done = 0; done < width; done += kPiece) {
      const std::int32_t n = std::min(kPiece, width - done);
      // A width of 600 is read as pieces of 256, 256 and 88. Read finds the bit position itself,
      // so a piece may start inside a byte.
      Read(y, left + done, n, bgr);
      for (std::int32_t x = 0; x < n; ++x)
        out[done + x] = kOpaque | bgr[3 * x] | (std::uint32_t{bgr[3 * x + 1]} << 8) |
                        (std::uint32_t{bgr[3 * x + 2]} << 16);
    }
  }
}

std::string ColourText(std::int32_t colour) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, colour);
  // The longest value, -2147483648, takes 11 characters, so the conversion fits. No terminator is
  // written, hence the length from result.ptr.
  return std::string(buffer, result.ptr);
}

bool IsColourText(std::string_view text) {
  if (text == "-1") return true;
  // Eight digits are enough for 16777215, and a lone "0" passes. The minus is refused here because
  // from_chars would take "-0" as 0.
  if (text.empty() || text.size() > 8 || (text.size() > 1 && text.front() == '0') ||
      text.front() == '-')
    return false;
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be used, which refuses "12a", and the range test refuses eight-digit
  // values such as 16777216.
  return error == std::errc() && stop == end && value >= 0 && value <= 0xFFFFFF;
}

}  // namespace picture
}  // namespace pivex::engine
