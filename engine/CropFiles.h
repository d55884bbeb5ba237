#pragma once

#include <string>

#include "engine/ShownPicture.h"

namespace pivex::engine {

// Writes the two crop files of the shown area: cropBaseName + ".bmp" in the
// picture's own format, then cropBaseName + ".jpg". A zero width or height
// gives two empty files. A negative width, or a negative height with a
// positive width, fails with "Ressources système insuffisantes" before any
// file is created.
void WriteCropFiles(const ShownPicture& shown, const std::string& cropBaseName);

// Makes the two crop files of the shown area in memory and drops them: fails
// as WriteCropFiles would, short of the file system, and writes nothing.
void TryCropFiles(const ShownPicture& shown);

}  // namespace pivex::engine
