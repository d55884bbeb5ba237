/*
 * Writes an area of a picture as a PNG file, sharing the work between libspng and the engine's own
 * image data writer. PngEncoder::Write gives the library the header, palette, transparency and
 * display chunks, has it write them, then sends the picture data and the end chunk to the same
 * sink itself, so the order of these calls is the order of the file. SampleRow turns picture rows
 * back into PNG samples, undoing what ConvertRow in PngSamples.cpp did on reading.
 */
#include "engine/formats/png/PngWriter.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/formats/png/PngImageData.h"
#include "engine/formats/png/PngRgbOrder.h"
#include "engine/formats/png/SpngContext.h"
#include "engine/picture/PngDisplayChunks.h"

namespace pivex::engine {
inline namespace formats {
inline namespace png {

namespace {

// What the library's write callback needs: the caller's sink, and a place to keep an exception it
// throws until control is back in C++ code.
struct Sink {
  const ByteSink* sink;
  std::exception_ptr failure;
};

// An exception must not unwind through the library's C frames, so it is stored here and an error
// code returned instead; Check throws it again.
int WriteSink(spng_ctx*, void* user, void* source, std::size_t length) {
  auto* sink = static_cast<Sink*>(user);
  try {
    (*sink->sink)(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(source), length));
    return 0;
  } catch (...) {
    sink->failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

void Check(int result, const Sink& sink) {
  if (result == 0 || result == SPNG_EOI) return;
  // The stored exception comes before the result code, so that the caller gets the sink's own
  // failure and not a general write error.
  if (sink.failure) std::rethrow_exception(sink.failure);
  if (result == SPNG_EMEM) throw Failure(messages::kSystemResources);
  throw Failure(messages::kStreamWriteError);
}

// Puts the samples of a row in turn: 8 bits, or 16 from the high byte given
// and the low byte the picture keeps for that sample.
class SamplePutter {
 public:
  SamplePutter(std::uint8_t* out, const std::uint8_t* low) : out_(out), low_(low) {}
  void operator()(std::uint8_t high) {
    *out_++ = high;
    // A null low pointer means 8-bit samples. Otherwise both pointers advance together, so the
    // calls must follow the PNG's sample order, the order in which the low plane is kept.
    if (low_ != nullptr) *out_++ = *low_++;
  }

 private:
  std::uint8_t* out_;
  const std::uint8_t* low_;
};

// A row of grey levels or palette indices of 1, 2 or 4 bits, from the
// picture's row of indices (2 bits held as 4).
void PackedIndexRow(const std::uint8_t* row, std::size_t left, std::size_t w, std::uint8_t depth,
                    std::uint8_t* out, std::size_t rowBytes) {
  if (depth == 2) {
    // The loop below adds pixels with OR, so the bytes must start at zero.
    std::fill(out, out + rowBytes, std::uint8_t{0});
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t at = left + x;
      const unsigned index = (row[at / 2] >> (at % 2 == 0 ? 4 : 0)) & 3u;
      // Indices 1, 2, 3, 0 held as 0x12, 0x30 become 0x40 | 0x20 | 0x0C | 0x00 = 0x6C.
      out[x / 4] = static_cast<std::uint8_t>(out[x / 4] | (index << (6 - 2 * (x % 4))));
    }
    return;
  }
  // 1 and 4 bits as they are held; the area starts on a byte.
  const std::size_t start = left * depth / 8;
  // The bytes can be copied without shifting because the constructor refuses an area that starts
  // inside a byte.
  std::copy(row + start, row + start + rowBytes, out);
  const unsigned tail = static_cast<unsigned>(w * depth % 8);
  // The last byte may also hold pixels to the right of the area; they are cleared. For 10 pixels
  // at 1 bit the tail is 2 and the mask 0xC0 keeps the top two bits.
  if (tail != 0) out[rowBytes - 1] &= static_cast<std::uint8_t>(0xFFu << (8 - tail));
}

// One picture row of the area as a row of PNG samples.
void SampleRow(const Picture& picture, const PixelArea& area, std::int32_t y, std::uint8_t* out,
               std::size_t rowBytes) {
  const PngSource& png = picture.format().png;
  const std::uint8_t* row = picture.row(area.top + y);
  const auto w = static_cast<std::size_t>(area.width);
  const auto left = static_cast<std::size_t>(area.left);
  // Starts at the area's first pixel, since SamplePutter steps through the low bytes from there
  // without knowing the column.
  const std::uint8_t* low =
      png.bitDepth == 16 ? picture.lowRow(area.top + y) + left * png.lowBytesPerPixel() : nullptr;
  SamplePutter put(out, low);
  switch (png.colourType) {
    case PngColourType::Grey:
    case PngColourType::Palette:
      if (png.bitDepth == 8 || png.bitDepth == 16) {
        for (std::size_t x = 0; x < w; ++x) put(row[left + x]);
      } else {
        PackedIndexRow(row, left, w, png.bitDepth, out, rowBytes);
      }
      return;
    case PngColourType::Rgb:
      if (low == nullptr) {
        // With 8-bit samples there is nothing to interleave, so the whole row can go through the
        // faster swap.
        SwapRedAndBlue(row + left * 3, out, w);
        return;
      }
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* q = row + (left + x) * 3;
        put(q[2]);
        put(q[1]);
        put(q[0]);
      }
      return;
    case PngColourType::GreyAlpha:
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* q = row + (left + x) * 4;
        // ConvertRow stores the grey level in all three colour bytes, so one of them is enough;
        // the fourth is alpha.
        put(q[2]);
        put(q[3]);
      }
      return;
    case PngColourType::Rgba:
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* q = row + (left + x) * 4;
        put(q[2]);
        put(q[1]);
        put(q[0]);
        put(q[3]);
      }
      return;
  }
}

// The chunks of the source that say how its pixels are shown, as it has
// them; the library writes each in its place (gAMA, cHRM, sRGB, iCCP and
// sBIT before the palette, bKGD after it, pHYs before the picture data).
void SetDisplayChunks(spng_ctx* ctx, const PngDisplayChunks& display, const Sink& out) {
  if (display.gamma) Check(spng_set_gama_int(ctx, *display.gamma), out);
  if (display.chromaticities) {
    // The values fill the library's struct by position: white point, red, green, blue, each as x
    // then y.
    const std::array<std::uint32_t, 8>& c = *display.chromaticities;
    spng_chrm_int chrm{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    Check(spng_set_chrm_int(ctx, &chrm), out);
  }
  if (display.srgbIntent) Check(spng_set_srgb(ctx, *display.srgbIntent), out);
  if (display.profile) {
    spng_iccp iccp{};
    // Copies at most one byte less than the field holds; the struct starts zeroed, so the name
    // stays terminated even when cut.
    display.profile->name.copy(iccp.profile_name, sizeof iccp.profile_name - 1);
    iccp.profile_len = display.profile->bytes.size();
    // The library only reads the profile, while the encoder lives.
    iccp.profile =
        reinterpret_cast<char*>(const_cast<std::uint8_t*>(display.profile->bytes.data()));
    Check(spng_set_iccp(ctx, &iccp), out);
  }
  if (display.significantBits) {
    // By position again: grey, red, green, blue, alpha.
    const std::array<std::uint8_t, 5>& b = *display.significantBits;
    spng_sbit sbit{b[0], b[1], b[2], b[3], b[4]};
    Check(spng_set_sbit(ctx, &sbit), out);
  }
  if (display.background) {
    // By position: grey, red, green, blue, palette index.
    const std::array<std::uint16_t, 5>& b = *display.background;
    spng_bkgd bkgd{b[0], b[1], b[2], b[3], b[4]};
    Check(spng_set_bkgd(ctx, &bkgd), out);
  }
  if (display.density) {
    spng_phys phys{display.density->x, display.density->y, display.density->unit};
    Check(spng_set_phys(ctx, &phys), out);
  }
}

}  // namespace

PngEncoder::PngEncoder(const Picture& picture, const PixelArea& area, std::size_t wholeStreamBytes)
    : picture_(picture), area_(area), wholeStreamBytes_(wholeStreamBytes) {
  const PngSource& png = picture.format().png;
  // The sizes are compared with what remains after left and top, as adding them could overflow.
  // The last test uses the held bit count: a 2-bit PNG is held at 4 bits, so left = 2 gives 8 bits
  // and passes, while left = 1 fails.
  if (!png.present || area.left < 0 || area.top < 0 || area.width <= 0 || area.height <= 0 ||
      area.width > picture.width() - area.left || area.height > picture.height() - area.top ||
      static_cast<std::int64_t>(area.left) * picture.format().bitCount % 8 != 0)
    throw Failure(messages::kSystemResources);
}

void PngEncoder::Write(const ByteSink& sink) const {
  const PictureFormat& format = picture_.format();
  const PngSource& png = format.png;
  SpngContext context(SPNG_CTX_ENCODER);
  spng_ctx* ctx = context.ctx;
  Sink out{&sink, nullptr};
  // The library keeps the address of `out`, which must therefore stay in place until the chunks
  // are written.
  Check(spng_set_png_stream(ctx, WriteSink, &out), out);

  // The fields left at zero include the interlace method, where zero means none. The header is set
  // first because the library checks the palette and transparency against it.
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(area_.width);
  ihdr.height = static_cast<std::uint32_t>(area_.height);
  ihdr.bit_depth = png.bitDepth;
  ihdr.color_type = static_cast<std::uint8_t>(png.colourType);
  Check(spng_set_ihdr(ctx, &ihdr), out);
  if (png.colourType == PngColourType::Palette) {
    spng_plte plte{};
    // The library's palette array has 256 places, so a longer colour table is cut to fit.
    plte.n_entries =
        static_cast<std::uint32_t>(std::min<std::size_t>(format.colourTable.size(), 256));
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      plte.entries[i].red = format.colourTable[i].red;
      plte.entries[i].green = format.colourTable[i].green;
      plte.entries[i].blue = format.colourTable[i].blue;
    }
    Check(spng_set_plte(ctx, &plte), out);
  }
  if (png.hasTransparency) {
    spng_trns trns{};
    const std::vector<std::uint16_t>& t = png.transparency;
    if (png.colourType == PngColourType::Palette) {
      trns.n_type3_entries = static_cast<std::uint32_t>(std::min<std::size_t>(t.size(), 256));
      for (std::uint32_t i = 0; i < trns.n_type3_entries; ++i)
        trns.type3_alpha[i] = static_cast<std::uint8_t>(t[i]);
    } else if (png.colourType == PngColourType::Grey && t.size() == 1) {
      trns.gray = t[0];
    } else if (png.colourType == PngColourType::Rgb && t.size() == 3) {
      trns.red = t[0];
      trns.green = t[1];
      trns.blue = t[2];
    }
    Check(spng_set_trns(ctx, &trns), out);
  }
  SetDisplayChunks(ctx, png.display, out);
  // The signature and the chunks before the picture data, by the library;
  // the picture data and the end, by the writer's own.
  Check(spng_encode_chunks(ctx), out);

  const PngImageLayout layout = CropLayout(area_.width, area_.height, png.colourType, png.bitDepth);
  // Rows are asked for by their number within the area; SampleRow adds the area's top.
  WritePngImageData(
      layout,
      [this, &layout](std::int32_t y, std::uint8_t* row) {
        SampleRow(picture_, area_, y, row, layout.rowBytes);
      },
      sink, wholeStreamBytes_);
  WritePngChunk(sink, "IEND", {});
}

PngImageLayout CropLayout(std::int32_t width, std::int32_t height, PngColourType type,
                          std::uint8_t depth) {
  PngImageLayout layout;
  // A negative width counts as zero here, which keeps the cast from making it huge.
  layout.rowBytes =
      (static_cast<std::size_t>(std::max(width, 0)) * PngChannels(type) * depth + 7) / 8;
  // Filters look back at least one byte: 1-bit grey gives 1 * 1 / 8 = 0, raised to 1, while 16-bit
  // RGBA gives 4 * 16 / 8 = 8.
  layout.pixelBytes = std::max<std::size_t>(1, std::size_t{PngChannels(type)} * depth / 8);
  layout.height = height;
  layout.filtered = type != PngColourType::Palette && depth >= 8;
  return layout;
}

std::size_t PngEncoderWorkBytes(std::int32_t width, std::int32_t height, PngColourType type,
                                std::uint8_t depth) {
  // libspng's encoding context and the chunks it writes before the data.
  constexpr std::size_t kLibraryBytes = std::size_t{256} << 10;
  return PngImageDataWorkBytes(CropLayout(width, height, type, depth)) + kLibraryBytes;
}

void EncodePng(const Picture& picture, std::int32_t width, std::int32_t height,
               std::vector<std::uint8_t>& out) {
  // Cleared before the size test, so that an empty area also leaves no old bytes behind.
  out.clear();
  if (width <= 0 || height <= 0) return;
  PngEncoder(picture, PixelArea{0, 0, width, height})
      .Write([&out](std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
      });
}

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
