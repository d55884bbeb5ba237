#pragma once

namespace pivex::cli {

// How pivex-batch meets signals. SIGINT, SIGTERM and SIGHUP ask the engine
// to stop at its next safe point, dropping the file it is writing, and end
// any wait for room to print (OutputBuffer) through the notice pipe (a
// signal that was ignored when the program started stays ignored, as under
// nohup).
// SIGPIPE is ignored: a reader of standard output that goes away ends the
// printing, not the run. SIGXFSZ is ignored: a write past the file-size
// limit fails as a full disk does.
void InstallSignalHandlers();

// The reading end of a pipe that each stop signal writes a byte to, so that
// a wait (poll) can end with one: readable once one came. -1 before
// InstallSignalHandlers, or where no pipe could be made.
int StopNoticeDescriptor();

// Ends the process by `signal` with its default action, so that the caller
// sees a program stopped by it (a shell reports 128 + the signal's number,
// and stops a script that ran it).
[[noreturn]] void EndBySignal(int signal);

// True when nothing reads the pipe or socket of `fd` any more.
bool ReaderGone(int fd);

}  // namespace pivex::cli
