#pragma once

#include <cstdint>
#include <functional>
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

// Takes the next bytes of a file being written, in order.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

// WriteFileReplacing for a file too large to build whole in memory: `produce`
// hands the bytes to the sink in as many chunks as it likes (the sink buffers
// small ones). The sink fails with "Erreur d'écriture dans le flux" when a
// write falls short. Any failure thrown inside `produce`, its own or the
// sink's, ends the write with the target as it was and no temporary file
// left, and passes on unchanged.
void StreamFileReplacing(const std::string& path,
                         const std::function<void(const ByteSink&)>& produce);

}  // namespace pivex::engine
