/*
 * Checks the files a crop leaves on disk: a BMP and a JPEG file, and for pictures read from PNG a
 * PNG file as well. Expected bytes come from calling the encoders directly, or from moving an
 * area's pixels to a picture of their own and cropping that. The failure tests look at both the
 * message and the folder, because what matters is which files exist, and with what contents, once
 * a step has failed. Each scratch folder is listed in full where stray files would matter.
 */
#include "engine/crop/CropFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/formats/bmp/BmpWriter.h"
#include "engine/formats/jpeg/JpegWriter.h"
#include "engine/formats/png/PngReader.h"
#include "engine/picture/PixelRead.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/PngBytes.h"
#include "tests/support/ScratchFolder.h"

namespace pivex::engine {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::ScratchFolder;
using testsupport::WriteBytes;

// Stands for a file of an earlier run. Its three bytes match no encoder's output, so it is easy to
// tell whether a file was replaced.
const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};

// Makes a picture with a fixed byte pattern, row padding included, and an area whose size may
// differ from the bitmap's. Byte i is i * 37 + 11 cut to 8 bits, so byte 7 is 270 - 256 = 14.
ShownPicture Shown(const PictureFormat& format, std::int32_t bitmapWidth, std::int32_t bitmapHeight,
                   std::int32_t width, std::int32_t height) {
  Picture picture(format, bitmapWidth, bitmapHeight);
  for (std::size_t i = 0; i < picture.byteSize(); ++i)
    picture.data()[i] = static_cast<std::uint8_t>(i * 37 + 11);
  ShownPicture shown;
  shown.Show(std::move(picture));
  // Must follow Show, which sets the area to the bitmap's own size.
  shown.width = width;
  shown.height = height;
  return shown;
}

// Gives the failure's message, or an empty string when the files were written. Just Failure is
// caught; any other exception fails the test.
std::string FailureOf(const ShownPicture& shown, const std::string& base) {
  try {
    WriteCropFiles(shown, base);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(CropFiles, WritesTheEncodedShownArea) {
  ScratchFolder folder;
  const std::string base = folder / "RgECRAN01";
  WriteBytes(base + ".bmp", kOld);  // files of a former run are replaced
  WriteBytes(base + ".jpg", kOld);
  const ShownPicture shown = Shown(PictureFormat{}, 30, 20, 17, 9);
  WriteCropFiles(shown, base);

  std::vector<std::uint8_t> expected;
  EncodeBmp(shown.bitmap, 17, 9, expected);
  EXPECT_EQ(ReadBytes(base + ".bmp"), expected);
  EncodeJpeg(shown.bitmap, 17, 9, expected);
  EXPECT_EQ(ReadBytes(base + ".jpg"), expected);
  // The full listing also shows that no temporary file stays behind.
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg"}));
}

TEST(CropFiles, ZeroWidthOrHeightGivesTwoEmptyFiles) {
  // The last size has a negative height, yet the zero width decides and the crop still succeeds
  // with empty files.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{0, 20}, {30, 0}, {0, 0}, {0, -5}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ScratchFolder folder;
    const std::string base = folder / "RgECRAN02";
    // An old JPEG file is there beforehand, so the test shows it is emptied and not left as it
    // was.
    WriteBytes(base + ".jpg", kOld);
    WriteCropFiles(Shown(PictureFormat{}, 30, 20, width, height), base);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"RgECRAN02.bmp", "RgECRAN02.jpg"}));
    EXPECT_EQ(fs::file_size(base + ".bmp"), 0u);
    EXPECT_EQ(fs::file_size(base + ".jpg"), 0u);
  }
}

TEST(CropFiles, NegativeSizeFailsBeforeAnyFile) {
  // A negative width fails whatever the height, even 0; a negative height fails here beside a
  // positive width. The message is the same for all four.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{-50, 20}, {-1, 0}, {-50, -5}, {30, -5}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ScratchFolder folder;
    EXPECT_EQ(FailureOf(Shown(PictureFormat{}, 30, 20, width, height), folder / "RgECRAN03"),
              "Ressources système insuffisantes");
    EXPECT_TRUE(folder.Names().empty());
  }
}

TEST(CropFiles, ReadOnlyJpegFailsAfterTheBmpIsReplaced) {
  ScratchFolder folder;
  const std::string base = folder / "RgECRAN01";
  WriteBytes(base + ".bmp", kOld);
  WriteBytes(base + ".jpg", kOld);
  // Takes away the write permission, so that the second of the two files is the one that fails.
  ASSERT_EQ(chmod((base + ".jpg").c_str(), 0444), 0);
  const ShownPicture shown = Shown(PictureFormat{}, 30, 20, 10, 10);

  EXPECT_EQ(FailureOf(shown, base), "Impossible de créer le fichier " + base + ".jpg");
  std::vector<std::uint8_t> expected;
  EncodeBmp(shown.bitmap, 10, 10, expected);
  // The BMP file is written first and is not undone: after the failure the folder holds a new BMP
  // beside the old JPEG file.
  EXPECT_EQ(ReadBytes(base + ".bmp"), expected);
  EXPECT_EQ(ReadBytes(base + ".jpg"), kOld);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"RgECRAN01.bmp", "RgECRAN01.jpg"}));
}

TEST(CropFiles, JpegEncoderFailureKeepsTheBmp) {
  ScratchFolder folder;
  const std::string base = folder / "RgECRAN04";
  // One pixel wider than the 65500 the JPEG encoder accepts, while the BMP file has no such limit.
  const ShownPicture shown = Shown(PictureFormat{}, 65501, 1, 65501, 1);
  // rfind with position 0 tests for a prefix, so the error number and text after it are left open.
  EXPECT_EQ(FailureOf(shown, base).rfind("Erreur JPEG #", 0), 0u);
  // 54 bytes of headers, then a single row: 65501 * 3 = 196503 bytes, padded by 1 to a multiple of
  // 4.
  EXPECT_EQ(fs::file_size(base + ".bmp"), 54u + 65501u * 3 + 1);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"RgECRAN04.bmp"}));
}

// A JPEG file too large to hold in memory is encoded again straight into its
// file: the same bytes either way, and an encoder failure still comes before
// the file is created.
TEST(CropFiles, JpegFileBeyondItsMemoryIsTheSameFile) {
  ScratchFolder folder;
  const ShownPicture shown = Shown(PictureFormat{}, 300, 200, 300, 200);
  std::vector<std::uint8_t> expected;
  EncodeJpeg(shown.bitmap, 300, 200, expected);
  // Makes sure the 4096-byte limit below is really exceeded; a smaller result would leave the path
  // straight to the file untested.
  ASSERT_GT(expected.size(), 4096u);
  for (const std::size_t inMemory : {std::size_t{4096}, JpegCropFile::kInMemoryBytes}) {
    SCOPED_TRACE(inMemory);
    const std::string path = folder / "RgECRAN06.jpg";
    WriteBytes(path, kOld);
    // The same object encodes twice, first a picture that works and then one that fails, so a
    // failure after a successful write is covered too.
    JpegCropFile jpeg(inMemory);
    jpeg.Encode(shown.bitmap, {0, 0, 300, 200});
    jpeg.Write(path);
    EXPECT_EQ(ReadBytes(path), expected);

    const ShownPicture tooWide = Shown(PictureFormat{}, 65501, 1, 65501, 1);
    try {
      // The failure has to come from Encode, before Write is given a path. That is why the folder
      // still holds nothing but the first file.
      jpeg.Encode(tooWide.bitmap, {0, 0, 65501, 1});
      ADD_FAILURE() << "the encoder took a side beyond 65500";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()).rfind("Erreur JPEG #", 0), 0u);
    }
    EXPECT_EQ(folder.Names(), std::set<std::string>{"RgECRAN06.jpg"});
  }
}

// The dry run's check: the writer's outcome, failure or not, with no file
// to write to.
TEST(CropFiles, TryingFailsWhereWritingWould) {
  struct Case {
    std::int32_t bitmapWidth, width, height;
  };
  // In turn: a plain crop, zero width with a negative height, a negative width, a negative height,
  // an area larger than its bitmap, and a width the JPEG encoder refuses.
  const Case cases[] = {{30, 17, 9},  {30, 0, -5}, {30, -1, 0},
                        {30, 30, -5}, {5, 9, 6},   {65501, 65501, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const ShownPicture shown = Shown(PictureFormat{}, c.bitmapWidth, 20, c.width, c.height);
    std::string triedFailure;
    try {
      TryCropFiles(shown);
    } catch (const Failure& failure) {
      triedFailure = failure.what();
    }
    const ScratchFolder written;
    // The messages are compared whole, and both are empty when the crop succeeds. None of these
    // failures may name a path, as the dry run has none to name.
    EXPECT_EQ(triedFailure, FailureOf(shown, written / "RgECRAN06"));
  }
}

TEST(CropFiles, AreaBeyondTheBitmapIsFilledWithZero) {
  // At 4 bits a row of 5 pixels ends in the middle of a byte, and the other half holds pattern
  // garbage from Shown. The fill has to clear that half as well as the bytes after it.
  PictureFormat fourBits;
  fourBits.bitCount = 4;
  for (std::size_t i = 0; i < 16; ++i)
    fourBits.colourTable.push_back({static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(i)});
  const PictureFormat formats[] = {PictureFormat{}, fourBits};
  for (const PictureFormat& format : formats) {
    SCOPED_TRACE(format.bitCount);
    ScratchFolder folder;
    const std::string base = folder / "RgECRAN05";
    const ShownPicture shown = Shown(format, 5, 3, 9, 6);
    WriteCropFiles(shown, base);

    const Picture written = testsupport::PictureFromBmp(ReadBytes(base + ".bmp"));
    ASSERT_EQ(written.width(), 9);
    ASSERT_EQ(written.height(), 6);
    // A pixel of zeros read in the same format gives the expected fill: palette entry 0 at 4 bits,
    // black at 24 bits.
    Picture zero(format, 1, 1);
    for (std::int32_t y = 0; y < 6; ++y)
      for (std::int32_t x = 0; x < 9; ++x) {
        const bool inside = x < 5 && y < 3;
        EXPECT_EQ(ReadPixel(written, x, y),
                  inside ? ReadPixel(shown.bitmap, x, y) : ReadPixel(zero, 0, 0))
            << x << ", " << y;
      }
    EXPECT_GT(fs::file_size(base + ".jpg"), 0u);
  }
}

// Any area of a picture encodes as the same pixels moved to a picture's
// top-left corner would, whatever the pixel format: the JPEG file from even
// and odd columns, the BMP file and both crop files from a column that
// starts on a byte. An area reaching outside fails.
TEST(CropFiles, AnAreaEncodesAsItsPixelsMovedToTheTopLeftCorner) {
  const ScratchFolder folder;
  std::vector<TableColour> table;
  for (int i = 0; i < 256; ++i)
    table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(7 * i),
                     static_cast<std::uint8_t>(255 - i)});
  for (const int bits : {1, 4, 8, 16, 24, 32}) {
    const auto bitCount = static_cast<std::uint16_t>(bits);
    PictureFormat format;
    format.bitCount = bitCount;
    // A table of 2, 16 or 256 entries, one for each index the depth can hold.
    if (bitCount <= 8) format.colourTable.assign(table.begin(), table.begin() + (1 << bitCount));
    Picture picture(format, 53, 41);
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < picture.byteSize(); ++i) {
      state = state * 1103515245u + 12345u;
      // Takes the top byte of the generator's state, because the low bits of such a generator
      // repeat after a short period.
      picture.data()[i] = static_cast<std::uint8_t>(state >> 24);
    }
    // The whole picture; an odd corner that is off a byte at 1 and 4 bits; column 8, which starts
    // on a byte at every depth and reaches the far edges; and the last pixel alone.
    for (const PixelArea area : {PixelArea{0, 0, 53, 41}, PixelArea{3, 5, 37, 29},
                                 PixelArea{8, 1, 45, 40}, PixelArea{52, 40, 1, 1}}) {
      const std::string where = std::to_string(bitCount) + " bits, area from " +
                                std::to_string(area.left) + ", " + std::to_string(area.top);
      // The area's pixels, moved one by one to a picture of its own.
      ShownPicture moved;
      moved.Show(Picture(format, area.width, area.height));
      for (std::int32_t y = 0; y < area.height; ++y)
        for (std::int32_t x = 0; x < area.width; ++x)
          for (std::uint16_t bit = 0; bit < bitCount; ++bit) {
            // Pixels are copied bit by bit, highest bit first, so one loop serves all depths. At 4
            // bits with area.left 3, pixel x = 1 starts at bit 16, the top of byte 2, and goes to
            // bit 4, the low half of byte 0.
            const std::size_t from = static_cast<std::size_t>(area.left + x) * bitCount + bit;
            const std::size_t to = static_cast<std::size_t>(x) * bitCount + bit;
            const int on = (picture.row(area.top + y)[from / 8] >> (7 - from % 8)) & 1;
            std::uint8_t& byte = moved.bitmap.row(y)[to / 8];
            // The OR can set bits but not clear them, so the copy relies on the new picture
            // starting as zeros.
            byte = static_cast<std::uint8_t>(byte | (on << (7 - to % 8)));
          }
      std::vector<std::uint8_t> fromArea;
      EncodeJpeg(picture, area, [&](std::span<const std::uint8_t> chunk) {
        fromArea.insert(fromArea.end(), chunk.begin(), chunk.end());
      });
      std::vector<std::uint8_t> expected;
      EncodeJpeg(moved.bitmap, area.width, area.height, expected);
      EXPECT_EQ(fromArea, expected) << where;

      const CropRect rect{area.left, area.top, area.left + area.width, area.top + area.height};
      // Column 3 starts at bit 3 with 1-bit pixels and at bit 12 with 4-bit ones, both inside a
      // byte; from 8 bits up every column starts on one.
      const bool onAByte = area.left * bitCount % 8 == 0;
      EXPECT_EQ(WritableFromWhole(picture, rect), onAByte) << where;
      // The BMP encoder refuses such an area, and the comparisons of BMP and crop files below need
      // it to succeed. The JPEG check above has already run.
      if (!onAByte) {
        EXPECT_THROW(BmpEncoder(picture, area), Failure) << where;
        continue;
      }
      // The sink appends, so the JPEG bytes have to go first.
      fromArea.clear();
      BmpEncoder(picture, area).Write([&](std::span<const std::uint8_t> chunk) {
        fromArea.insert(fromArea.end(), chunk.begin(), chunk.end());
      });
      EncodeBmp(moved.bitmap, area.width, area.height, expected);
      EXPECT_EQ(fromArea, expected) << where;

      WriteAreaCropFiles(picture, rect, folder / "area", nullptr);
      WriteCropFiles(moved, folder / "moved");
      for (const char* extension : {".bmp", ".jpg"})
        EXPECT_EQ(ReadBytes(folder / ("area" + std::string(extension))),
                  ReadBytes(folder / ("moved" + std::string(extension))))
            << where << ", " << extension;
    }
    // Each area passes one edge by a single pixel: left, top, right (49 + 5 = 54 of 53) and bottom
    // (37 + 5 = 42 of 41).
    for (const PixelArea outside : {PixelArea{-1, 0, 5, 5}, PixelArea{0, -1, 5, 5},
                                    PixelArea{49, 0, 5, 5}, PixelArea{0, 37, 5, 5}}) {
      const std::string where = std::to_string(bitCount) + " bits, area from " +
                                std::to_string(outside.left) + ", " + std::to_string(outside.top);
      EXPECT_THROW(EncodeJpeg(picture, outside, [](std::span<const std::uint8_t>) {}), Failure)
          << where;
      EXPECT_THROW(BmpEncoder(picture, outside), Failure) << where;
      EXPECT_FALSE(WritableFromWhole(
          picture,
          {outside.left, outside.top, outside.left + outside.width, outside.top + outside.height}))
          << where;
    }
  }
}

// The crop PNG file made ahead, from the picture still whole, is the very
// file written for that rectangle the usual way, for a picture of each kind
// of sample; where it cannot be, nothing is made and the file is left to the
// usual way.
TEST(CropFiles, ACropPngMadeAheadIsTheFileOfItsRectangle) {
  const ScratchFolder folder;
  // A PNG layout to build: 2 is RGB, 3 palette, 6 RGB with alpha and 0 grey. Together they cover
  // pixels of 24, 4, 64 and 1 bits, one of them interlaced.
  struct Kind {
    std::uint8_t colourType;
    std::uint8_t bitDepth;
    bool interlaced;
  };
  // The stop flag for calls that are meant to finish; it stays false throughout.
  const std::atomic<bool> running{false};
  for (const Kind kind :
       {Kind{2, 8, false}, Kind{3, 4, false}, Kind{6, 16, true}, Kind{0, 1, false}}) {
    testsupport::PngLayout layout;
    layout.width = 53;
    layout.height = 41;
    layout.colourType = kind.colourType;
    layout.bitDepth = kind.bitDepth;
    layout.interlaced = kind.interlaced;
    if (kind.colourType == 3) {
      for (int i = 0; i < 16; ++i)
        layout.palette.push_back({static_cast<std::uint8_t>(i * 16),
                                  static_cast<std::uint8_t>(7 * i),
                                  static_cast<std::uint8_t>(255 - i)});
      // Shorter than the palette on purpose: in a PNG file the entries without an alpha value are
      // opaque.
      layout.paletteAlpha = {0, 128, 255};
    }
    std::vector<std::uint8_t> samples(testsupport::PngRowBytes(layout) * layout.height);
    std::uint32_t state = 7;
    for (std::uint8_t& sample : samples) {
      state = state * 1103515245u + 12345u;
      sample = static_cast<std::uint8_t>(state >> 24);
    }
    const Picture picture = DecodePng(testsupport::MakePng(layout, samples));
    const std::string what = "colour type " + std::to_string(kind.colourType) + ", " +
                             std::to_string(kind.bitDepth) + " bits";
    // The left edges 0, 8 and 16 start on a byte even at 1 bit per pixel, which making the file
    // ahead requires. The last rectangle is a single pixel of the bottom row.
    for (const CropRect rect :
         {CropRect{0, 0, 53, 41}, CropRect{8, 5, 45, 34}, CropRect{16, 40, 17, 41}}) {
      const std::string where = what + ", from " + std::to_string(rect.left);
      // Starts with leftover bytes, so the comparison below also shows that the result replaces
      // them and is not added after them.
      std::vector<std::uint8_t> ahead = {1, 2, 3};
      ASSERT_TRUE(EncodePngCropAhead(picture, rect, std::size_t{1} << 20, ahead, running)) << where;
      WriteAreaCropFiles(picture, rect, folder / "usual", nullptr);
      EXPECT_EQ(ahead, ReadBytes(folder / "usual.png")) << where;
      // The bytes made ahead are what is written.
      ahead.back() ^= 0xFF;
      // The last byte was changed just above, so a file encoded afresh would differ from `ahead`.
      // The JPEG file is still made the usual way.
      WriteAreaCropFiles(picture, rect, folder / "ahead", nullptr, &ahead);
      EXPECT_EQ(ReadBytes(folder / "ahead.png"), ahead) << where;
      EXPECT_EQ(ReadBytes(folder / "ahead.jpg"), ReadBytes(folder / "usual.jpg")) << where;
    }
    // Nothing made: outside the picture, empty, off a byte for sub-byte
    // pixels, beyond the bytes allowed, or stopped.
    const std::atomic<bool> stopped{true};
    struct Refused {
      const char* why;
      CropRect rect;
      std::size_t mostBytes;
      // A reference, since an atomic cannot be copied.
      const std::atomic<bool>& stop;
    };
    // Each entry breaks one condition and keeps to the others. 54 is one column past the width of
    // 53, and 40 bytes is less than the signature, header and end chunk of any PNG file, 8 + 25 +
    // 12 = 45.
    const Refused refused[] = {
        {"outside", {40, 30, 54, 41}, std::size_t{1} << 20, running},
        {"empty", {5, 5, 5, 9}, std::size_t{1} << 20, running},
        {"beyond the bytes allowed", {0, 0, 53, 41}, 40, running},
        {"stopped", {0, 0, 53, 41}, std::size_t{1} << 20, stopped},
        {"off a byte", {3, 0, 50, 41}, std::size_t{1} << 20, running},
    };
    for (const Refused& r : refused) {
      // Pixels of 8 bits or more start on a byte in every column, so column 3 is no reason to
      // refuse them. The case remains for the 4-bit palette and the 1-bit grey picture.
      if (std::string(r.why) == "off a byte" &&
          kind.bitDepth * testsupport::PngChannels(kind.colourType) >= 8)
        continue;
      std::vector<std::uint8_t> ahead = {1, 2, 3};
      EXPECT_FALSE(EncodePngCropAhead(picture, r.rect, r.mostBytes, ahead, r.stop))
          << what << ", " << r.why;
      // A refusal also clears the bytes passed in, so a caller cannot take leftovers for a
      // finished file.
      EXPECT_TRUE(ahead.empty()) << what << ", " << r.why;
    }
  }
  // A picture read from a BMP file has no crop PNG file.
  PictureFormat format;
  format.bitCount = 24;
  std::vector<std::uint8_t> ahead;
  EXPECT_FALSE(
      EncodePngCropAhead(Picture(format, 8, 8), CropRect{0, 0, 8, 8}, 1 << 20, ahead, running));
  EXPECT_TRUE(ahead.empty());
}

}  // namespace
}  // namespace pivex::engine
