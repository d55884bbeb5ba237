#pragma once

#include "engine/FileWrite.h"

namespace pivex::report {

// The picture group that makes an import field's result show its JPEG file in
// a reader that does not run fields: "{\pict\jpegblip\picwW\pichH\picwgoalGW
// \pichgoalGH", then the file's bytes in hex, 128 digits a line, each line
// after a CR LF, then "}". W and H are the pixels of the file's frame; the
// goal sizes are the same pixels at 96 dots an inch, in twips. The file open
// as `fd` is read from its start in chunks and handed to `sink` as it is
// read, never whole in memory. Writes nothing and returns false when the file
// holds no JPEG frame (an empty crop file). Fails with "Erreur de lecture du
// flux" when reading fails.
bool WriteEmbeddedJpeg(int fd, const engine::ByteSink& sink);

}  // namespace pivex::report
