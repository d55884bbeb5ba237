#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pivex::engine {

// Creates or replaces the file at `path` with exactly `bytes`, never leaving
// it half written: the bytes go to a temporary file in the same folder, which
// is renamed over the target, and removed on any failure. A link of that name
// is replaced as a link. An existing file without any write permission bit is
// not replaced. Failures: "Impossible de créer le fichier %s" (with `path`),
// "Erreur d'écriture dans le flux".
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace pivex::engine
