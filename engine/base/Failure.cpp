#include "engine/base/Failure.h"

#include "engine/base/Messages.h"

namespace pivex::engine {
inline namespace base {

FailureMessage MessageOf(const std::exception_ptr& caught) {
  try {
    std::rethrow_exception(caught);
  } catch (const Failure& failure) {
    return {failure.what(), failure.NamesItsPicture(), failure.Picture()};
  } catch (...) {
    // std::bad_alloc among them: a picture too large for the memory left is
    // refused with the same words before anything is allocated.
    return {messages::kSystemResources, false, {}};
  }
}

std::string WithFullStop(const std::string& message) {
  if (message.empty()) return message;
  // Compare as unsigned bytes: the last byte of a UTF-8 accented letter is
  // above 0x7F and so sorts after ".", as the accented letter did in the
  // single-byte character set.
  const auto last = static_cast<unsigned char>(message.back());
  return last > static_cast<unsigned char>('.') ? message + "." : message;
}

}  // namespace base
}  // namespace pivex::engine
