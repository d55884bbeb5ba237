#include "engine/JpegWriter.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>

#include "engine/Failure.h"
#include "engine/Interruption.h"
#include "engine/Messages.h"
#include "engine/PixelRead.h"

namespace pivex::engine {

namespace {

constexpr int kQuality = 90;
constexpr std::size_t kFirstOutputSize = std::size_t{1} << 16;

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

// Collects the encoder's output in a vector whose memory is reused from one
// picture to the next: the whole vector is the buffer, grown when full, and
// cut to what was written at the end.
struct Destination {
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t>* out;
};

// Makes the output `size` bytes long and hands the bytes from `used` on to
// the encoder; a fatal "out of memory" error when it cannot.
void GrowOutput(j_compress_ptr cinfo, std::size_t used, std::size_t size) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  bool grown = false;
  try {
    dest->out->resize(size);
    grown = true;
  } catch (...) {
  }
  // Leave the handler before the long jump: no exception may be skipped.
  if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = size - used;
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // The vector's bytes from the last use are overwritten, not cleared first.
  GrowOutput(cinfo, 0, std::max(dest->out->capacity(), kFirstOutputSize));
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  const std::size_t used = dest->out->size();  // the whole buffer is full
  GrowOutput(cinfo, used, used * 2);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

enum class Outcome { kDone, kFailed, kInterrupted };

// Encoding a large picture takes a while: a request to stop is looked at
// every so many rows.
constexpr JDIMENSION kRowsBetweenChecks = 64;

// Runs the encoder over the top-left width x height pixels of the picture.
// kFailed when a fatal error stopped it, its message number in `err`.
// Nothing alive here has a destructor, since a fatal error comes back through
// longjmp; the caller destroys the encoder in either case.
Outcome Compress(jpeg_compress_struct* cinfo, ErrorManager* err, Destination* dest,
                 const Picture* picture, std::int32_t width, std::int32_t height,
                 std::uint8_t* rowBuffer) {
  if (setjmp(err->jump) != 0) return Outcome::kFailed;

  jpeg_create_compress(cinfo);
  cinfo->dest = &dest->pub;
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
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
    const auto y = static_cast<std::int32_t>(cinfo->next_scanline);
    JSAMPROW row = rowBuffer;
    if (direct) {
      row = const_cast<JSAMPROW>(picture->row(y));  // the encoder only reads it
    } else {
      ReadRowBgr(*picture, y, width, rowBuffer);
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return Outcome::kDone;
}

}  // namespace

void EncodeJpeg(const Picture& picture, std::int32_t width, std::int32_t height,
                std::vector<std::uint8_t>& out) {
  if (width <= 0 || height <= 0 || width > picture.width() || height > picture.height()) {
    out.clear();
    if (width <= 0 || height <= 0) return;
    throw Failure(messages::kSystemResources);
  }

  thread_local std::vector<std::uint8_t> rowBuffer;
  if (picture.format().bitCount != 24) rowBuffer.resize(static_cast<std::size_t>(width) * 3);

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
  dest.out = &out;

  const Outcome outcome = Compress(&cinfo, &err, &dest, &picture, width, height, rowBuffer.data());
  jpeg_destroy_compress(&cinfo);
  if (outcome == Outcome::kInterrupted) {
    out.clear();
    throw Interrupted(InterruptionSignal());
  }
  if (outcome == Outcome::kFailed) {
    out.clear();
    throw Failure(messages::JpegError(err.messageCode));
  }
}

}  // namespace pivex::engine
