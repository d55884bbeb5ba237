#pragma once

#include <cstdint>
#include <string>

// The application state that the window's commands share. Paths are UTF-8
// bytes as the system gives file names.
namespace pivex::app {

// The chosen sample's path; also the scratch space of the names that the
// series run and the picture document build.
extern std::string CurrentFilePath;

// The corner being learned: 0 none, 1 top-left (HG), 2 top-right (HD),
// 3 bottom-left (BG), 4 bottom-right (BD).
extern std::uint8_t LearnMode;

// The folder of the loaded sample.
extern std::string WorkDirectory;

}  // namespace pivex::app
