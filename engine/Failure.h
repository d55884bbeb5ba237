#pragma once

#include <stdexcept>
#include <string>

namespace pivex::engine {

// The one failure type of the program. It carries the French message that the
// failure box (or pivex-batch's standard error) shows to the user.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// The failure box's text: a full stop is added when the message's last
// character sorts after "." (a message ending in a letter, a digit or an
// accented letter gets one; one ending in "." or ")" does not).
std::string WithFullStop(const std::string& message);

}  // namespace pivex::engine
