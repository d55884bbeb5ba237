#pragma once

#include "engine/files/FileWrite.h"

namespace pivex::report {

// The picture group that shows a JPEG file in the document:
// "{\pict\jpegblip\picwW\pichH\picwgoalGW\pichgoalGH", then the file's bytes
// in hex, 128 digits a line, each line after a CR LF, then "}". W and H are
// the pixels of the file's frame; GW and GH its size on the page, in twips,
// fitted to the text area (FittedGoal). The file open
// as `fd` is read from its start in chunks and handed to `sink` as it is
// read, never whole in memory. Writes nothing and returns false when the file
// holds no JPEG frame (an empty crop file). Fails with "Erreur de lecture du
// flux" when reading fails.
bool WriteEmbeddedJpeg(int fd, const engine::ByteSink& sink);

}  // namespace pivex::report
