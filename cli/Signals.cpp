#include "cli/Signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/ProgressLine.h"
#include "engine/base/Interruption.h"

namespace pivex::cli {

namespace {

// The progress line goes at once, so that nothing of it stays beside the
// shell's echo of the key; the work stops at its next safe point.
void AskToStop(int signal) {
  const int saved = errno;
  ClearProgressLine();
  engine::RequestInterruption(signal);
  errno = saved;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction stop {};
  stop.sa_handler = AskToStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &stop, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file that reaches the file-size limit fails its write, which the run
  // reports about its file, instead of the signal ending the run unannounced.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void EndBySignal(int signal) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  struct sigaction fallBack {};
  fallBack.sa_handler = SIG_DFL;
  sigemptyset(&fallBack.sa_mask);
  sigaction(signal, &fallBack, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // A signal whose default action does not end the process.
  _exit(128 + signal);
}

bool ReaderGone(int fd) {
  pollfd watched{fd, POLLOUT, 0};
  // A pipe without a reader reports POLLERR; a socket whose peer left, POLLHUP.
  return poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace pivex::cli
