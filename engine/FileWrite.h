#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/ByteSink.h"

namespace pivex::engine {

// Creates or replaces the file at `path` with exactly `bytes`, never leaving
// it half written: the bytes go to a temporary file in the same folder, which
// is renamed over the target, and removed on any failure. A link of that name
// is replaced as a link. An existing file without any write permission bit is
// not replaced. Failures: "Impossible de créer le fichier %s" (with `path`),
// "Erreur d'écriture dans le flux".
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

// The same, with the bytes that `produce` hands to the sink it is given,
// chunk after chunk in file order, so that a large file needs no buffer of
// its whole size. A failure thrown by `produce` (or by the sink) leaves the
// target as it was and passes on.
void WriteFileReplacingFrom(const std::string& path,
                            const std::function<void(const ByteSink&)>& produce);

}  // namespace pivex::engine
