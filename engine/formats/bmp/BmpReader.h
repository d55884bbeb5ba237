#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/picture/Picture.h"
#include "engine/picture/PictureGate.h"

namespace pivex::engine {
inline namespace formats {
inline namespace bmp {

// Decodes a BMP file held in memory into `picture`, reusing its memory.
// A 0-byte file is an empty picture. Failures, each a Failure:
// "Image bitmap incorrecte" (not "BM", or a header the reader cannot build a
// picture from), "Erreur de lecture du flux" (the file ends inside its 14-byte
// file header, or before the end of its pixel data),
// "Ressources système insuffisantes" (a size beyond the limits). On failure
// `picture` is left empty, never half loaded.
void DecodeBmp(std::span<const std::uint8_t> file, Picture& picture);
Picture DecodeBmp(std::span<const std::uint8_t> file);

// Loads the BMP file at `path`; a file that cannot be opened (or is no
// regular file) fails with "Impossible d'ouvrir le fichier %s".
void LoadBmp(const std::string& path, Picture& picture);
Picture LoadBmp(const std::string& path);

// Loads as LoadBmp does, once `fits` (when given) agrees; a picture it turns
// down is not loaded, `picture` left as it was, and false returned. Memory
// of `picture` smaller than the picture is let go before the picture's is
// taken.
bool LoadBmp(const std::string& path, Picture& picture, const PictureGate& fits);

}  // namespace bmp
}  // namespace formats
}  // namespace pivex::engine
