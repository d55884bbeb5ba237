/*
 * Keeps a pending stop as one atomic signal number, which CheckInterruption turns into an
 * Interrupted exception on the thread that asks. Throwing does not consume the request: later
 * checks throw again until ClearInterruption resets it to 0.
 */
#include "engine/base/Interruption.h"

#include <string.h>

#include <atomic>
#include <string>

#include "engine/base/Messages.h"

namespace pivex::engine {
inline namespace base {

namespace {

// Lock-free, so that a signal handler may set it while any thread reads it.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  // sigabbrev_np gives "INT" without its prefix, and null for a number it does not know.
  return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

}  // namespace

void RequestInterruption(int signal) noexcept {
  int none = 0;
  // Succeeds only while requested is still 0, so a later signal changes nothing.
  requested.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

int InterruptionSignal() noexcept {
  return requested.load(std::memory_order_relaxed);
}

void ClearInterruption() noexcept {
  requested.store(0, std::memory_order_relaxed);
}

Interrupted::Interrupted(int signal)
    : Failure(messages::Interrupted(SignalName(signal))), signal_(signal) {}

Interrupted::Interrupted(int signal, const std::string& bmpPath, const std::string& jpgPath)
    : Failure(messages::InterruptedAfterBmp(SignalName(signal), bmpPath, jpgPath)),
      signal_(signal) {}

namespace {
std::atomic<void (*)()> bmpNamedHook{nullptr};
}  // namespace

void SetBmpNamedHook(void (*hook)()) noexcept {
  bmpNamedHook.store(hook);
}

void BmpFileNamed() {
  // Loaded once into a local, so a hook reset by another thread cannot become null between test
  // and call.
  if (void (*const hook)() = bmpNamedHook.load(std::memory_order_relaxed)) hook();
}

void CheckInterruption() {
  if (const int signal = InterruptionSignal(); signal != 0) throw Interrupted(signal);
}

}  // namespace base
}  // namespace pivex::engine
