#pragma once
// What a command-line program needs of its process: standard streams that stay taken, signals
// that become write errors, handlers that leave ignored signals ignored, and threads that leave
// the stop signals to the one that handles them.
#include <cstddef>

namespace vantris::platform {

// Descriptors 0, 1 and 2 that are closed are opened on the null device, read-only, so that no
// file the program creates takes one of their numbers (and a report written there lands in an
// output), while a write to a stream that was closed still fails as before.
void KeepStandardStreamsTaken();

// A closed pipe (SIGPIPE) and a file size limit (SIGXFSZ) end a write with its error instead of
// ending the process.
void IgnoreWriteSignals();

// Installs `handler` for each of `signals` that is not ignored (nohup leaves SIGHUP ignored, and
// so it stays), with the others held off while it runs. Calls the signals interrupt are not
// restarted: a write blocked on a stalled pipe returns, so the program can stop.
void InstallStopHandler(const int* signals, std::size_t count, void (*handler)(int));

// Held off in the calling thread, and in the threads it starts after this, until
// AcceptStopSignalsHere: the handler then runs on a thread that is never inside one of the
// sections it waits for.
void HoldStopSignals(const int* signals, std::size_t count);
void AcceptStopSignalsHere(const int* signals, std::size_t count);

// About a millisecond; safe in a signal handler.
void PauseBriefly() noexcept;

}  // namespace vantris::platform
