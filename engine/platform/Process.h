#pragma once
// What a command-line program needs of its process: standard streams that stay taken, signals
// that become write errors, handlers that leave ignored signals ignored, and threads that leave
// the stop signals to the one that handles them; its arguments, its console and its number.
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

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

// The processors this process may run on (its affinity mask: taskset, a container's CPU set),
// at least 1; the machine's count only where the mask cannot be read.
unsigned AvailableProcessors();

// About a millisecond; safe in a signal handler.
void PauseBriefly() noexcept;

// The signals that stop a run: SIGINT, SIGTERM and SIGHUP; on Windows, which knows SIGINT
// (Ctrl+C) and SIGTERM only, those two.
std::span<const int> StopSignals();
// SIGHUP's number; on Windows, which has no such signal, the number POSIX gives it, for its name.
extern const int HangUpSignal;

// The program's arguments as UTF-8, `argv[0]` first. On Windows they are taken from the system's
// UTF-16 command line (so a level in a folder with any letters converts), `argv` only when that
// cannot be had; elsewhere they are `argv`.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// While one exists, the console shows the program's UTF-8 text as such (Windows; nothing elsewhere).
class TUtf8Console {
public:
    TUtf8Console();
    ~TUtf8Console();
    TUtf8Console(const TUtf8Console&) = delete;
    TUtf8Console& operator=(const TUtf8Console&) = delete;

private:
    unsigned Previous = 0;
};

// Whether standard error is a terminal the progress bar can be drawn on. On Windows this also
// turns on the console's handling of the bar's escape sequences.
bool StandardErrorIsTerminal();
// Columns of the terminal on standard error, or `fallback` when it cannot be asked.
std::size_t StandardErrorWidth(std::size_t fallback);

// Drops what `stream` still holds after a failed write, so that it never comes out later, after
// other lines. Windows' C library has no such call: there the rest may still come.
void DropBufferedOutput(std::FILE* stream) noexcept;

// The C library's description of its own error number (errno), empty when it has none.
std::string DescribeLibraryError(int error);

// The process's number, as the system shows it.
int ProcessNumber();

// How the console the program writes to came about: the processes attached to it (Windows:
// GetConsoleProcessList; 1 means the console is the program's own, opened for it because it was
// started from Explorer, files dropped on it, rather than from a command prompt), and whether its
// standard input and standard error are that console. POSIX: no such console, 0 and false.
std::size_t ConsoleProcessCount();
bool StandardInputIsConsole();
bool StandardErrorIsConsole();
// Waits until a key is pressed on the console (Windows); returns at once elsewhere.
void WaitForKeyPress();

}  // namespace vantris::platform
