/*
 * Prepares a POSIX process for a command-line run: its descriptors, signals, arguments and the
 * terminal on standard error. Stop signals are handled through three calls: one blocks them in the
 * starting thread, so that threads started afterwards inherit the block, one installs the handler,
 * and one unblocks them in the thread that should run it. The console queries at the end answer
 * with constants, as POSIX has no such console.
 */
#include "platform/Process.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vantris::platform {

namespace {

sigset_t SetOf(const int* signals, std::size_t count) {
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < count; ++i) sigaddset(&set, signals[i]);
    return set;
}

}  // namespace

void KeepStandardStreamsTaken() {
    // Going upwards matters: open returns the lowest free number, so with 0 and 2 closed the loop
    // fills 0, skips 1, then fills 2.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1) continue;
        // The lowest free number is this one; read-only, so writes to it fail as to a closed one.
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != descriptor) ::close(opened);
    }
}

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void InstallStopHandler(const int* signals, std::size_t count, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = SetOf(signals, count);
    action.sa_flags = 0;  // no SA_RESTART
    for (std::size_t i = 0; i < count; ++i) {
        struct sigaction current {};
        // The null second argument makes this call a query that changes nothing; an ignored signal
        // is then left alone.
        if (::sigaction(signals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signals[i], &action, nullptr);
    }
}

void HoldStopSignals(const int* signals, std::size_t count) {
    const sigset_t set = SetOf(signals, count);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The mask belongs to the calling thread alone. A stop signal that arrived while blocked is
// delivered once this unblocks it, so the handler has to be installed before.
void AcceptStopSignalsHere(const int* signals, std::size_t count) {
    const sigset_t set = SetOf(signals, count);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

unsigned AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure, which becomes 1 here.
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

void PauseBriefly() noexcept {
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

namespace {

constexpr int StopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

std::span<const int> StopSignals() { return StopSignalNumbers; }

const int HangUpSignal = SIGHUP;

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

TUtf8Console::TUtf8Console() = default;
TUtf8Console::~TUtf8Console() = default;

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t StandardErrorWidth(std::size_t fallback) {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return fallback;
}

void DropBufferedOutput(std::FILE* stream) noexcept { __fpurge(stream); }

std::string DescribeLibraryError(int error) {
    // Null for an unknown number, where strerror would make up a text.
    const char* description = ::strerrordesc_np(error);
    return description ? description : "";
}

std::size_t ConsoleProcessCount() { return 0; }

bool StandardInputIsConsole() { return false; }

bool StandardErrorIsConsole() { return false; }

void WaitForKeyPress() {}

int ProcessNumber() { return static_cast<int>(::getpid()); }

}  // namespace vantris::platform
