/*
 * Holds the shared state, which starts with learning switched off.
 */
#include "app/PivexDec.h"

namespace pivex::app {

std::string CurrentFilePath;
std::uint8_t LearnMode = 0;
std::string WorkDirectory;

}  // namespace pivex::app
