#include "Interruption.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace vantris::cli {

namespace {

std::atomic<int> Stop{0};
// Cleanup sections open now, and whether a second signal is ending the program.
std::atomic<int> SectionsOpen{0};
std::atomic<bool> Ending{false};

// Free, being written (invisible to the handler) or holding a path the handler may remove.
enum : int { SlotFree, SlotWriting, SlotReady };

struct TSlot {
    std::atomic<int> State{SlotFree};
    char Path[platform::LongestPath];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

// Allocated once before the handlers are installed and never freed, so the handler can always
// read it.
TSlot* Slots = nullptr;
std::size_t SlotCount = 0;

extern "C" void OnStopSignal(int signal) {
    int none = 0;
    if (Stop.compare_exchange_strong(none, signal)) return;
    // Second signal: only async-signal-safe calls from here on. Sections entered from now on
    // wait; those open end first, so every temporary file there is is registered.
    Ending.store(true);
    while (SectionsOpen.load() != 0) platform::PauseBriefly();
    for (std::size_t i = 0; i < SlotCount; ++i)
        if (Slots[i].State.load(std::memory_order_acquire) == SlotReady)
            platform::RemoveFileInSignalHandler(Slots[i].Path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void InstallInterruptionHandlers(std::size_t temporaryFiles) {
    SlotCount = temporaryFiles;
    Slots = new TSlot[temporaryFiles];
    platform::IgnoreWriteSignals();
    platform::AbandonWaitsWhen([] { return StopSignal() != 0; });
    const auto signals = platform::StopSignals();
    platform::InstallStopHandler(signals.data(), signals.size(), OnStopSignal);
}

void HoldStopSignals() {
    const auto signals = platform::StopSignals();
    platform::HoldStopSignals(signals.data(), signals.size());
}

void AcceptStopSignals() {
    const auto signals = platform::StopSignals();
    platform::AcceptStopSignalsHere(signals.data(), signals.size());
}

TCleanupSection::TCleanupSection() {
    SectionsOpen.fetch_add(1);
    if (!Ending.load()) return;
    SectionsOpen.fetch_sub(1);
    for (;;) platform::PauseBriefly();  // the handler ends the program
}

TCleanupSection::~TCleanupSection() { SectionsOpen.fetch_sub(1); }

int StopSignal() { return Stop.load(std::memory_order_relaxed); }

void EndByStopSignal() {
    const int signal = StopSignal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);  // only if the signal is blocked
}

std::string SignalName(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    if (signal == platform::HangUpSignal) return "SIGHUP";
    return "signal " + std::to_string(signal);
}

TTemporaryFileRegistration::TTemporaryFileRegistration(const std::string& path) {
    if (path.size() >= platform::LongestPath) return;
    for (std::size_t i = 0; i < SlotCount; ++i) {
        int expected = SlotFree;
        if (!Slots[i].State.compare_exchange_strong(expected, SlotWriting)) continue;
        std::memcpy(Slots[i].Path, path.c_str(), path.size() + 1);
        Slots[i].State.store(SlotReady, std::memory_order_release);
        Slot = static_cast<long>(i);
        return;
    }
}

TTemporaryFileRegistration& TTemporaryFileRegistration::operator=(
    TTemporaryFileRegistration&& other) noexcept {
    if (this != &other) {
        Release();
        Slot = other.Slot;
        other.Slot = -1;
    }
    return *this;
}

void TTemporaryFileRegistration::Release() {
    if (Slot < 0) return;
    Slots[Slot].State.store(SlotFree, std::memory_order_release);
    Slot = -1;
}

}  // namespace vantris::cli
