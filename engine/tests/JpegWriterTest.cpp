/*
 * Tests EncodeJpeg from two sides: by walking the marker segments of the bytes it writes, and by
 * decoding them again with libjpeg and comparing colours. Encode wraps the call for a fresh
 * vector, Segments splits the header and Decode gives back size, colour space and RGB pixels.
 * Colours travel as 0x00BBGGRR values, so decoded pixels compare directly with ReadPixel, and Near
 * allows for the loss JPEG brings. Further cases cover crops, sides beyond the library's limit,
 * empty areas, reused vectors and output streamed to a sink.
 */
#include "engine/formats/jpeg/JpegWriter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "engine/base/Failure.h"
#include "engine/picture/PixelRead.h"

namespace pivex::engine {
namespace {

// The component count and colour space describe the file as stored; the pixels are RGB whatever
// that space is.
struct Decoded {
  int width = 0;
  int height = 0;
  int components = 0;
  J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
  std::vector<std::uint8_t> rgb;  // red, green, blue a pixel, top row first

  // The colour value 0x00BBGGRR of a decoded pixel.
  std::int32_t Pixel(int x, int y) const {
    // Rows are packed without padding, so a pixel's offset follows from the width alone: in a
    // picture 24 wide, pixel (2, 1) starts at byte (24 + 2) * 3 = 78.
    const std::uint8_t* p = &rgb.at(static_cast<std::size_t>((y * width + x) * 3));
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
};

Decoded Decode(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  // The standard error manager exits the process on a fatal error, so bytes that libjpeg cannot
  // decode end the test program instead of failing one expectation.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  // The source reads straight from the vector, which has to stay alive and unchanged until
  // decompression finishes.
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  Decoded d;
  d.colourSpace = cinfo.jpeg_color_space;
  d.components = cinfo.num_components;
  // Set between reading the header, which picks a default output space, and starting
  // decompression, which fixes it. The file's own space is saved above.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  d.rgb.resize(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out afresh on
    // each pass and the loop ends by itself.
    JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * d.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

// Whether two colour values differ by at most `tolerance` in every channel.
bool Near(std::int32_t a, std::int32_t b, int tolerance) {
  // Channels are compared one by one because the packed numbers mislead: 0x0000FF and 0x000100
  // differ by 1 as integers but by 255 in red.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

struct Segment {
  int marker;
  std::vector<std::uint8_t> data;  // after the length field
};

// The marker segments of a JPEG file from its start up to the first scan's
// header, the scan header included.
std::vector<Segment> Segments(const std::vector<std::uint8_t>& bytes) {
  std::vector<Segment> segments;
  // Skips the two bytes of the start-of-image marker, which has no length field.
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    const int marker = bytes[at + 1];
    // The length is big-endian and counts its own two bytes but not the marker. A JFIF segment
    // with 14 data bytes has length 16, so the segment after it starts 2 + 16 = 18 bytes further
    // on.
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2] << 8 | bytes[at + 3]);
    // A length below 2 would put the end of the data before its start, and one past the end of the
    // file would read outside the vector. Either ends the walk with the segments found so far.
    if (length < 2 || at + 2 + length > bytes.size()) break;
    segments.push_back({marker, std::vector<std::uint8_t>(bytes.begin() + at + 4,
                                                          bytes.begin() + at + 2 + length)});
    // Entropy-coded data follows the scan header, and it has no length to step over.
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return segments;
}

Picture Uniform24(std::int32_t width, std::int32_t height, std::uint8_t blue, std::uint8_t green,
                  std::uint8_t red) {
  Picture picture(PictureFormat{}, width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      // Pixels of a 24-bit picture lie in memory as blue, green, red, the order of this function's
      // parameters.
      std::uint8_t* p = picture.row(y) + 3 * x;
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  return picture;
}

std::vector<std::uint8_t> Encode(const Picture& picture, std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> out;
  EncodeJpeg(picture, width, height, out);
  return out;
}

TEST(JpegWriter, MarkersAreJfifBaselineWithTheQuality90Tables) {
  // The crop of 33 x 17 is one more than a multiple of 16 on both sides, so its last column and
  // row fall in partly filled blocks, and the frame header must still give the exact size.
  const std::vector<std::uint8_t> bytes = Encode(Uniform24(40, 24, 10, 120, 230), 33, 17);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);  // start of image
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);  // end of image

  const std::vector<Segment> segments = Segments(bytes);
  ASSERT_FALSE(segments.empty());
  // JFIF 1.01, aspect ratio only, densities 1 and 1, no thumbnail.
  EXPECT_EQ(segments[0].marker, 0xE0);
  EXPECT_EQ(segments[0].data,
            (std::vector<std::uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));

  // Quantization tables in the file are in zigzag order; put back in their
  // natural order, they are Annex K's tables scaled to 20 %.
  static const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  std::vector<std::vector<int>> tables(4);
  std::vector<std::vector<int>> zigzagOrder(4);
  int markersSeen[256] = {};
  for (const Segment& s : segments) {
    ++markersSeen[s.marker];
    if (s.marker != 0xDB) continue;
    // One segment may carry several tables, each of 65 bytes: a byte with the precision in its
    // high half and the table number in its low half, then 64 values.
    for (std::size_t at = 0; at + 65 <= s.data.size(); at += 65) {
      const int precisionAndId = s.data[at];
      ASSERT_EQ(precisionAndId >> 4, 0) << "8-bit quantizers";
      std::vector<int>& natural = tables.at(static_cast<std::size_t>(precisionAndId & 3));
      natural.assign(64, 0);
      for (int k = 0; k < 64; ++k) {
        // The k-th value in the file belongs at position kZigzag[k]: the third, k = 2, goes to 8,
        // the start of the second row.
        natural[static_cast<std::size_t>(kZigzag[k])] =
            s.data[at + 1 + static_cast<std::size_t>(k)];
        zigzagOrder[static_cast<std::size_t>(precisionAndId & 3)].push_back(
            s.data[at + 1 + static_cast<std::size_t>(k)]);
      }
    }
  }
  // A table the file does not define stays empty, so these stop the test before the ranges below
  // read past its end.
  ASSERT_EQ(tables[0].size(), 64u);
  ASSERT_EQ(tables[1].size(), 64u);
  // Scaling rounds to the nearest whole number: the first luminance value, 16, gives 3.2 and so 3,
  // and the fifth, 24, gives 4.8 and so 5.
  EXPECT_EQ(std::vector<int>(tables[0].begin(), tables[0].begin() + 8),
            (std::vector<int>{3, 2, 2, 3, 5, 8, 10, 12}));
  EXPECT_EQ(std::vector<int>(tables[1].begin(), tables[1].begin() + 8),
            (std::vector<int>{3, 4, 5, 9, 20, 20, 20, 20}));
  EXPECT_EQ(std::vector<int>(zigzagOrder[0].begin(), zigzagOrder[0].begin() + 4),
            (std::vector<int>{3, 2, 2, 3}));
  EXPECT_EQ(std::vector<int>(zigzagOrder[1].begin(), zigzagOrder[1].begin() + 4),
            (std::vector<int>{3, 4, 4, 5}));
  EXPECT_EQ(tables[0][63], 20);  // 99 scaled, the last luminance value

  // Baseline frame: 8 bits, the crop's size, Y 2x2 on table 0, Cb and Cr
  // 1x1 on table 1.
  const Segment* frame = nullptr;
  for (const Segment& s : segments)
    if (s.marker == 0xC0) frame = &s;
  ASSERT_NE(frame, nullptr);
  // Height comes before width, each in two big-endian bytes: 0, 17 and 0, 33. Then come three
  // components of three bytes each: number, sampling factors and quantization table.
  EXPECT_EQ(frame->data,
            (std::vector<std::uint8_t>{8, 0, 17, 0, 33, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));

  // Only these markers, and one scan over the three components.
  for (int marker = 0; marker < 256; ++marker) {
    if (markersSeen[marker] == 0) continue;
    if (marker == 0xE0 || marker == 0xC0 || marker == 0xDA) {
      EXPECT_EQ(markersSeen[marker], 1) << std::hex << marker;
    } else {
      // Quantization and Huffman tables may be spread over one or more segments, so their count is
      // left open. A progressive frame, 0xC2, would fail here.
      EXPECT_TRUE(marker == 0xDB || marker == 0xC4) << "marker " << std::hex << marker;
    }
  }
  // Segments stops at the scan header, so another last marker means that the walk broke off early.
  // The first data byte is the number of components in the scan.
  ASSERT_EQ(segments.back().marker, 0xDA);
  EXPECT_EQ(segments.back().data.at(0), 3);
}

TEST(JpegWriter, ColoursComeOutAsThePixelReadGivesThem) {
  struct ColourCase {
    const char* name;
    PictureFormat format;
    std::vector<std::uint8_t> pixelBytes;  // one pixel, repeated over the picture
    std::uint8_t paddingByte = 0;
  };
  PictureFormat palette1;
  palette1.bitCount = 1;
  palette1.colourTable = {{0, 0, 0}, {200, 40, 10}};
  PictureFormat palette4 = palette1;
  palette4.bitCount = 4;
  PictureFormat palette8 = palette1;
  palette8.bitCount = 8;
  // Resizing keeps the first two entries and fills the rest with defaults; the case uses entry
  // 0x77 alone.
  palette8.colourTable.resize(256);
  palette8.colourTable[0x77] = {30, 90, 250};
  PictureFormat rgb16;
  rgb16.bitCount = 16;
  PictureFormat fields565 = rgb16;
  fields565.compression = Compression::BitFields;
  fields565.redMask = 0xF800;
  fields565.greenMask = 0x07E0;
  fields565.blueMask = 0x001F;
  PictureFormat rgb32;
  rgb32.bitCount = 32;
  PictureFormat fields32 = rgb32;
  fields32.compression = Compression::BitFields;
  fields32.redMask = 0xFF;
  fields32.greenMask = 0xFF00;
  fields32.blueMask = 0xFF0000;
  const ColourCase cases[] = {
      {"24 bits, red", PictureFormat{}, {0, 0, 255}},
      {"24 bits, blue", PictureFormat{}, {255, 0, 0}},
      {"1 bit", palette1, {0xFF}},
      {"4 bits", palette4, {0x11}},
      {"8 bits", palette8, {0x77}},
      {"16 bits, 555", rgb16, {0x1F, 0x7C}},      // red 31, green 0, blue 31
      {"16 bits, 565", fields565, {0x00, 0xF8}},  // red
      {"32 bits, fourth byte ignored", rgb32, {20, 160, 240, 0xAB}},
      {"32 bits, red in the low byte", fields32, {240, 20, 60, 0}},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture(c.format, 24, 16);
    for (std::int32_t y = 0; y < picture.height(); ++y)
      for (std::size_t i = 0; i < picture.stride(); ++i)
        picture.row(y)[i] = c.pixelBytes[i % c.pixelBytes.size()];
    // The expected colour comes from ReadPixel rather than from constants, so the test ties the
    // encoder's conversion to the one used for reading pixels.
    const std::int32_t expected = ReadPixel(picture, 0, 0);
    const Decoded d = Decode(Encode(picture, 16, 16));
    ASSERT_EQ(d.width, 16);
    ASSERT_EQ(d.height, 16);
    EXPECT_EQ(d.components, 3);
    EXPECT_EQ(d.colourSpace, JCS_YCbCr);
    EXPECT_TRUE(Near(d.Pixel(8, 8), expected, 8))
        << std::hex << d.Pixel(8, 8) << " for " << expected;
  }
}

TEST(JpegWriter, OnlyTheTopLeftAreaIsEncoded) {
  // A red area at the top left of a blue picture.
  Picture picture = Uniform24(48, 40, 255, 0, 0);
  for (std::int32_t y = 0; y < 16; ++y)
    for (std::int32_t x = 0; x < 24; ++x) {
      picture.row(y)[3 * x] = 0;
      picture.row(y)[3 * x + 2] = 255;
    }
  // The crop ends at column 24, halfway through a 16-pixel unit of the halved chroma. Blue taken
  // in from beyond the edge would tint the last red columns, which is why every pixel is compared.
  const Decoded d = Decode(Encode(picture, 24, 16));
  ASSERT_EQ(d.width, 24);
  ASSERT_EQ(d.height, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_TRUE(Near(d.Pixel(x, y), 0x0000FF, 8)) << x << ", " << y;
}

TEST(JpegWriter, OnePixelHighCrop) {
  Picture picture(PictureFormat{}, 20, 3);
  // Green is the middle byte of a pixel, hence the + 1.
  for (std::int32_t x = 0; x < 20; ++x) picture.row(0)[3 * x + 1] = 255;  // a green top row
  const Decoded d = Decode(Encode(picture, 20, 1));
  ASSERT_EQ(d.width, 20);
  ASSERT_EQ(d.height, 1);
  for (int x = 0; x < 20; ++x) EXPECT_TRUE(Near(d.Pixel(x, 0), 0x00FF00, 8)) << x;
}

TEST(JpegWriter, SidesBeyond65500FailInTheLibrary) {
  for (const auto& [width, height] : {std::pair{65501, 1}, std::pair{1, 65501}}) {
    const Picture picture(PictureFormat{}, width, height);
    // Starts with stale bytes, so the check after the catch shows that a failed encoding empties
    // the vector.
    std::vector<std::uint8_t> out(5, 1);
    try {
      EncodeJpeg(picture, width, height, out);
      ADD_FAILURE() << width << " x " << height << " encoded";
    } catch (const Failure& failure) {
      // The message carries libjpeg's own error code, so this also shows that the library refused
      // the size.
      EXPECT_EQ(std::string(failure.what()), "Erreur JPEG #" + std::to_string(JERR_IMAGE_TOO_BIG));
    }
    EXPECT_TRUE(out.empty());
  }
  // The largest side still encodes, and a failure leaves no trace on the next
  // encoding.
  const Picture widest(PictureFormat{}, 65500, 1);
  EXPECT_EQ(Decode(Encode(widest, 65500, 1)).width, 65500);
}

TEST(JpegWriter, EmptyCropGivesNoBytes) {
  const Picture picture = Uniform24(4, 4, 1, 2, 3);
  std::vector<std::uint8_t> out(10, 1);
  EncodeJpeg(picture, 0, 4, out);
  EXPECT_TRUE(out.empty());
  // Filled again because the first call emptied it; otherwise the zero-height case would prove
  // nothing.
  out.assign(10, 1);
  EncodeJpeg(picture, 4, 0, out);
  EXPECT_TRUE(out.empty());
}

TEST(JpegWriter, OutputLargerThanItsFirstBufferIsWhole) {
  // Noise compresses badly: the output outgrows the first buffer, and a
  // reused vector gives the same bytes as a fresh one.
  Picture picture(PictureFormat{}, 400, 300);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < picture.byteSize(); ++i) {
    // A fixed seed gives the same noise on every run. The unsigned product wraps by definition,
    // and the top byte is used because the low bits of such a generator repeat after short
    // periods.
    state = state * 1103515245u + 12345u;
    picture.data()[i] = static_cast<std::uint8_t>(state >> 24);
  }
  const std::vector<std::uint8_t> fresh = Encode(picture, 400, 300);
  // Guards the premise of the test: output of 65536 bytes or less would not show growth.
  ASSERT_GT(fresh.size(), std::size_t{1} << 16);
  const Decoded d = Decode(fresh);
  EXPECT_EQ(d.width, 400);
  EXPECT_EQ(d.height, 300);

  std::vector<std::uint8_t> reused;
  EncodeJpeg(Uniform24(8, 8, 0, 0, 0), 8, 8, reused);
  // The vector still holds the small picture's file, which must be replaced, not added to.
  EncodeJpeg(picture, 400, 300, reused);
  EXPECT_EQ(reused, fresh);

  // Streamed: the chunks make the same bytes, and a sink's failure ends the
  // encoding as it stands.
  std::vector<std::uint8_t> streamed;
  int chunks = 0;
  EncodeJpeg(picture, 400, 300, [&](std::span<const std::uint8_t> chunk) {
    ++chunks;
    streamed.insert(streamed.end(), chunk.begin(), chunk.end());
  });
  EXPECT_EQ(streamed, fresh);
  // With a single chunk, the comparison above would say nothing about joining pieces.
  EXPECT_GT(chunks, 1);
  try {
    EncodeJpeg(picture, 400, 300, [](std::span<const std::uint8_t>) {
      throw Failure("Erreur d'écriture dans le flux");
    });
    ADD_FAILURE() << "the sink's failure was lost";
  } catch (const Failure& failure) {
    // The sink's own message has to reach the caller, not a libjpeg error in its place.
    EXPECT_STREQ(failure.what(), "Erreur d'écriture dans le flux");
  }
}

}  // namespace
}  // namespace pivex::engine
