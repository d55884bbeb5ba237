#include "engine/Failure.h"

namespace pivex::engine {

std::string WithFullStop(const std::string& message) {
  if (message.empty()) return message;
  // Compare as unsigned bytes: the last byte of a UTF-8 accented letter is
  // above 0x7F and so sorts after ".", as the accented letter did in the
  // single-byte character set.
  const auto last = static_cast<unsigned char>(message.back());
  return last > static_cast<unsigned char>('.') ? message + "." : message;
}

}  // namespace pivex::engine
