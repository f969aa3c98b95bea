#pragma once
// SIGINT, SIGTERM and SIGHUP stop the batch after the current chunk of each run, so that every
// run can remove its temporary files; a second one ends the program at once, removing the
// temporary files registered here first. A signal the program was started with ignored (nohup)
// stays ignored. SIGPIPE and SIGXFSZ are ignored: a closed pipe or a size limit is a write error.
#include <cstddef>
#include <memory>
#include <string>

namespace vantris::cli {

// Installs the handlers. Any number of temporary files can be registered at once.
void InstallInterruptionHandlers();

// The threads that run conversions are started between these two calls: the signals are then
// handled on the calling thread alone, which never enters a TCleanupSection.
void HoldStopSignals();
void AcceptStopSignals();

// The signal that asked the batch to stop, 0 while none did. Cheap enough to ask after every chunk.
int StopSignal();

// Ends the program as the stop signal would have, once the batch has cleaned up.
[[noreturn]] void EndByStopSignal();

// "SIGINT", "SIGTERM", "SIGHUP".
std::string SignalName(int signal);

// Where a run creates and registers a temporary file, renames its files into place, or removes
// them. A second signal waits for every section to end before it removes the registered files
// and ends the program, so no commit is cut between its renames and no temporary file escapes the
// cleanup; a thread that would enter one after that waits there for the end. Never nested.
class TCleanupSection {
public:
    TCleanupSection();
    ~TCleanupSection();
    TCleanupSection(const TCleanupSection&) = delete;
    TCleanupSection& operator=(const TCleanupSection&) = delete;
};

// A temporary file that a second signal removes; the registration ends with the object. Made and
// released inside a TCleanupSection.
class TTemporaryFileRegistration {
public:
    TTemporaryFileRegistration() = default;
    explicit TTemporaryFileRegistration(const std::string& path);
    ~TTemporaryFileRegistration() { Release(); }
    TTemporaryFileRegistration(TTemporaryFileRegistration&& other) noexcept
        : Slot(other.Slot), Block(other.Block) {
        other.Slot = -1;
    }
    TTemporaryFileRegistration& operator=(TTemporaryFileRegistration&& other) noexcept;
    void Release();

private:
    long Slot = -1;         // within its block
    void* Block = nullptr;  // the block that holds the slot
};

}  // namespace vantris::cli
