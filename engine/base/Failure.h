#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace pivex::engine {
inline namespace base {

// The one failure type of the program. It carries the French message that the
// failure box (or pivex-batch's standard error) shows to the user.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}

  // A failure whose message starts with the name of the picture it is about,
  // which pivex-batch then does not print a second time.
  static Failure NamingItsPicture(const std::string& message) {
    Failure failure(message);
    failure.namesItsPicture_ = true;
    return failure;
  }
  bool NamesItsPicture() const { return namesItsPicture_; }

  // A failure about the picture at `picturePath` (as built), which the run
  // looked for but had not found yet: the picture a front that names the
  // picture under way names instead.
  static Failure AboutPicture(const std::string& message, const std::string& picturePath) {
    Failure failure(message);
    failure.picture_ = picturePath;
    return failure;
  }
  const std::string& Picture() const { return picture_; }

 private:
  bool namesItsPicture_ = false;
  std::string picture_;
};

// What a front shows of a caught exception.
struct FailureMessage {
  std::string text;  // French, without the full stop the front adds
  bool namesItsPicture = false;
  std::string picture;  // the picture it is about, when not the one under way
};

// The message of `caught`, the same in both fronts: a Failure's own; for
// memory, or anything else the system refused (a thread, a lock), "Ressources
// système insuffisantes".
FailureMessage MessageOf(const std::exception_ptr& caught);

// The failure box's text: a full stop is added when the message's last
// character sorts after "." (a message ending in a letter, a digit or an
// accented letter gets one; one ending in "." or ")" does not).
std::string WithFullStop(const std::string& message);

}  // namespace base
}  // namespace pivex::engine
