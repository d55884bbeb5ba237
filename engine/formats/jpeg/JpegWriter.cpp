#include "engine/formats/jpeg/JpegWriter.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <exception>
#include <span>
#include <vector>

#include "engine/base/Failure.h"
#include "engine/base/Interruption.h"
#include "engine/base/Messages.h"
#include "engine/picture/PixelRead.h"

namespace pivex::engine {
inline namespace formats {
inline namespace jpeg {

namespace {

constexpr int kQuality = 90;
constexpr std::size_t kOutputBufferSize = std::size_t{1} << 16;

// A fatal libjpeg error leaves the encoder by a long jump back to Compress,
// carrying the library's message number.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int messageCode;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->messageCode = cinfo->err->msg_code;
  std::longjmp(err->jump, 1);
}

// Warnings and trace messages are neither shown nor counted.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

// Hands the encoder's output to a sink, a buffer at a time. A failure of the
// sink is kept and leaves the encoder as a fatal error would.
struct Destination {
  jpeg_destination_mgr pub;
  const ByteSink* sink;
  std::uint8_t* buffer;
  std::exception_ptr failure;
};

void Pass(j_compress_ptr cinfo, std::size_t length) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  try {
    (*dest->sink)(std::span<const std::uint8_t>(dest->buffer, length));
  } catch (...) {
    dest->failure = std::current_exception();
  }
  // Leave the handler before the long jump: no exception may be skipped.
  if (dest->failure) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kOutputBufferSize;
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kOutputBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  Pass(cinfo, kOutputBufferSize);  // the whole buffer is full
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  Pass(cinfo, kOutputBufferSize - dest->pub.free_in_buffer);
}

enum class Outcome { kDone, kFailed, kInterrupted };

// Encoding a large picture takes a while: a request to stop is looked at
// every so many rows.
constexpr JDIMENSION kRowsBetweenChecks = 64;

// Runs the encoder over an area of the picture, inside it.
// kFailed when a fatal error stopped it, its message number in `err`.
// Nothing alive here has a destructor, since a fatal error comes back through
// longjmp; the caller destroys the encoder in either case.
Outcome Compress(jpeg_compress_struct* cinfo, ErrorManager* err, Destination* dest,
                 const Picture* picture, const BgrRowReader* rows, const PixelArea* area,
                 std::uint8_t* rowBuffer) {
  if (setjmp(err->jump) != 0) return Outcome::kFailed;

  jpeg_create_compress(cinfo);
  cinfo->dest = &dest->pub;
  cinfo->image_width = static_cast<JDIMENSION>(area->width);
  cinfo->image_height = static_cast<JDIMENSION>(area->height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;  // rows are blue, green, red
  jpeg_set_defaults(cinfo);
  cinfo->dct_method = JDCT_FLOAT;
  jpeg_set_quality(cinfo, kQuality, TRUE);
  jpeg_start_compress(cinfo, TRUE);

  const bool direct = picture->format().bitCount == 24;
  while (cinfo->next_scanline < cinfo->image_height) {
    if (cinfo->next_scanline % kRowsBetweenChecks == 0 && InterruptionSignal() != 0)
      return Outcome::kInterrupted;
    const auto y = area->top + static_cast<std::int32_t>(cinfo->next_scanline);
    JSAMPROW row = rowBuffer;
    if (direct) {
      // The encoder only reads it.
      row = const_cast<JSAMPROW>(picture->row(y) + static_cast<std::size_t>(area->left) * 3);
    } else {
      rows->Read(y, area->left, area->width, rowBuffer);
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return Outcome::kDone;
}

}  // namespace

void EncodeJpeg(const Picture& picture, std::int32_t width, std::int32_t height,
                const ByteSink& sink) {
  EncodeJpeg(picture, PixelArea{0, 0, width, height}, sink);
}

void EncodeJpeg(const Picture& picture, const PixelArea& area, const ByteSink& sink) {
  if (area.width <= 0 || area.height <= 0) return;
  if (area.left < 0 || area.top < 0 || area.width > picture.width() - area.left ||
      area.height > picture.height() - area.top)
    throw Failure(messages::kSystemResources);

  thread_local std::vector<std::uint8_t> rowBuffer;
  if (picture.format().bitCount != 24) rowBuffer.resize(static_cast<std::size_t>(area.width) * 3);
  thread_local std::vector<std::uint8_t> outputBuffer(kOutputBufferSize);

  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;

  Destination dest{};
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;
  dest.sink = &sink;
  dest.buffer = outputBuffer.data();

  const BgrRowReader rows(picture);
  const Outcome outcome = Compress(&cinfo, &err, &dest, &picture, &rows, &area, rowBuffer.data());
  jpeg_destroy_compress(&cinfo);
  if (dest.failure) std::rethrow_exception(dest.failure);
  if (outcome == Outcome::kInterrupted) throw Interrupted(InterruptionSignal());
  if (outcome == Outcome::kFailed) throw Failure(messages::JpegError(err.messageCode));
}

void EncodeJpeg(const Picture& picture, std::int32_t width, std::int32_t height,
                std::vector<std::uint8_t>& out) {
  out.clear();
  try {
    EncodeJpeg(picture, width, height, [&out](std::span<const std::uint8_t> bytes) {
      out.insert(out.end(), bytes.begin(), bytes.end());
    });
  } catch (...) {
    out.clear();
    throw;
  }
}

}  // namespace jpeg
}  // namespace formats
}  // namespace pivex::engine
