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

// A slot's buffer is its own for good, grown only while the slot is being written, and never
// freed: the handler reads it only once no cleanup section is open, and slots are written and
// released only inside one.
struct TSlot {
    std::atomic<int> State{SlotFree};
    char* Path = nullptr;
    std::size_t Capacity = 0;
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

// Blocks of slots, chained as they are needed and never freed, so that any number of temporary
// files (a dictionary of thousands of images) is registered and the handler can always walk them.
struct TSlotBlock {
    static constexpr std::size_t Size = 256;
    TSlot Slots[Size];
    std::atomic<TSlotBlock*> Next{nullptr};
};
static_assert(std::atomic<TSlotBlock*>::is_always_lock_free, "the handler walks the blocks");

TSlotBlock FirstBlock;

extern "C" void OnStopSignal(int signal) {
    int none = 0;
    if (Stop.compare_exchange_strong(none, signal)) return;
    // Second signal: only async-signal-safe calls from here on. Sections entered from now on
    // wait; those open end first, so every temporary file there is is registered.
    Ending.store(true);
    while (SectionsOpen.load() != 0) platform::PauseBriefly();
    for (TSlotBlock* block = &FirstBlock; block; block = block->Next.load(std::memory_order_acquire))
        for (TSlot& slot : block->Slots)
            if (slot.State.load(std::memory_order_acquire) == SlotReady)
                platform::RemoveFileInSignalHandler(slot.Path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void InstallInterruptionHandlers() {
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
    TSlotBlock* block = &FirstBlock;
    for (;;) {
        for (std::size_t i = 0; i < TSlotBlock::Size; ++i) {
            TSlot& slot = block->Slots[i];
            int expected = SlotFree;
            if (!slot.State.compare_exchange_strong(expected, SlotWriting)) continue;
            if (slot.Capacity < path.size() + 1) {
                delete[] slot.Path;
                slot.Capacity = path.size() + 1;
                slot.Path = new char[slot.Capacity];
            }
            std::memcpy(slot.Path, path.c_str(), path.size() + 1);
            slot.State.store(SlotReady, std::memory_order_release);
            Block = block;
            Slot = static_cast<long>(i);
            return;
        }
        TSlotBlock* next = block->Next.load(std::memory_order_acquire);
        if (!next) {
            auto* fresh = new TSlotBlock;
            if (block->Next.compare_exchange_strong(next, fresh, std::memory_order_acq_rel))
                next = fresh;
            else
                delete fresh;  // another thread chained one first: `next` is that one
        }
        block = next;
    }
}

TTemporaryFileRegistration& TTemporaryFileRegistration::operator=(
    TTemporaryFileRegistration&& other) noexcept {
    if (this != &other) {
        Release();
        Slot = other.Slot;
        Block = other.Block;
        other.Slot = -1;
    }
    return *this;
}

void TTemporaryFileRegistration::Release() {
    if (Slot < 0) return;
    static_cast<TSlotBlock*>(Block)->Slots[Slot].State.store(SlotFree, std::memory_order_release);
    Slot = -1;
}

}  // namespace vantris::cli
