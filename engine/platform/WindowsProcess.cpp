#include "platform/Process.h"

#include <windows.h>

#include <csignal>

namespace vantris::platform {

// The system gives a program without standard streams handles that fail writes; none is reused.
void KeepStandardStreamsTaken() {}

// Windows has neither signal: a closed pipe and a full disk are write errors already.
void IgnoreWriteSignals() {}

// Windows knows only SIGINT (Ctrl+C) and SIGTERM, and runs their handler on a thread of its own,
// never inside a run's sections.
void InstallStopHandler(const int* signals, std::size_t count, void (*handler)(int)) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto previous = std::signal(signals[i], handler);
        if (previous == SIG_IGN) std::signal(signals[i], SIG_IGN);
    }
}

void HoldStopSignals(const int*, std::size_t) {}
void AcceptStopSignalsHere(const int*, std::size_t) {}

void PauseBriefly() noexcept { ::Sleep(1); }

}  // namespace vantris::platform
