#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace pivex::engine {

// The status of the regular file at `path`, links followed; nothing for a
// folder, a device, a broken link or a name that is not there.
std::optional<struct stat> RegularFileStatus(const std::string& path);

bool IsRegularFile(const std::string& path);

}  // namespace pivex::engine
