#pragma once

namespace pivex::app {

// Stands around the making of the application object. When the window
// system cannot be reached (no display, or a display where nothing answers),
// the toolkit ends the process with an English text and an abort; while a
// guard lives, that end becomes the French message on standard error and the
// exit status 1: the platforms asked for that Qt has not installed, by name,
// or else that no display could be opened. The toolkit's other notes during that time are held back
// and printed when the guard goes, so that a failed start prints only the French message.
class DisplayGuard {
 public:
  DisplayGuard();
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;
};

}  // namespace pivex::app
