#pragma once

#include <string>

#include "engine/base/Failure.h"

namespace pivex::engine {
inline namespace base {

// A request to stop, made by a signal: the front's handler records it, and
// the engine stops at its next safe point (before a picture is loaded, while
// a JPEG file is encoded, while and before a file takes its name) by throwing
// Interrupted. The file being written is dropped; files written before stay.

// Records `signal` as the reason to stop; the first one is kept. Safe to call
// from a signal handler.
void RequestInterruption(int signal) noexcept;

// The signal of the pending request, or 0.
int InterruptionSignal() noexcept;

// Forgets the request, for a process that goes on after one.
void ClearInterruption() noexcept;

// The failure that ends work stopped by a signal: "Interrompu par SIGINT",
// or, when a picture's BMP file was written but not its JPEG file,
// "Interrompu par SIGINT : le fichier R.bmp est écrit, mais pas R.jpg".
class Interrupted : public Failure {
 public:
  explicit Interrupted(int signal);
  Interrupted(int signal, const std::string& bmpPath, const std::string& jpgPath);
  int signal() const { return signal_; }

 private:
  int signal_;
};

// Throws Interrupted when a request is pending.
void CheckInterruption();

// For tests: `hook` runs each time a picture's BMP file has its name, before
// its JPEG file is begun, on the thread writing them (nullptr: none).
void SetBmpNamedHook(void (*hook)()) noexcept;
// Runs the hook set, if any.
void BmpFileNamed();

// Runs `writeJpeg`, the making of a picture's JPEG file once its BMP file is
// written: an interruption there names the BMP file left without its JPEG
// file.
template <class WriteJpeg>
void AfterBmpWritten(const std::string& bmpPath, const std::string& jpgPath,
                     WriteJpeg&& writeJpeg) {
  BmpFileNamed();
  try {
    writeJpeg();
  } catch (const Interrupted& interrupted) {
    throw Interrupted(interrupted.signal(), bmpPath, jpgPath);
  }
}

}  // namespace base
}  // namespace pivex::engine
