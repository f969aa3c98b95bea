#pragma once
// SIGINT, SIGTERM and SIGHUP stop the batch after the current chunk of each run, so that every
// run can remove its temporary files; a second one ends the program at once, removing the
// temporary files registered here first. SIGPIPE is ignored: a closed pipe is a write error.
#include <cstddef>
#include <memory>
#include <string>

namespace vantris::cli {

// Installs the handlers; `temporaryFiles` is the most temporary files that exist at once.
void InstallInterruptionHandlers(std::size_t temporaryFiles);

// The signal that asked the batch to stop, 0 while none did. Cheap enough to ask after every chunk.
int StopSignal();

// Ends the program as the stop signal would have, once the batch has cleaned up.
[[noreturn]] void EndByStopSignal();

// "SIGINT", "SIGTERM", "SIGHUP".
std::string SignalName(int signal);

// A temporary file that a second signal removes; the registration ends with the object.
class TTemporaryFileRegistration {
public:
    TTemporaryFileRegistration() = default;
    explicit TTemporaryFileRegistration(const std::string& path);
    ~TTemporaryFileRegistration() { Release(); }
    TTemporaryFileRegistration(TTemporaryFileRegistration&& other) noexcept : Slot(other.Slot) {
        other.Slot = -1;
    }
    TTemporaryFileRegistration& operator=(TTemporaryFileRegistration&& other) noexcept;
    void Release();

private:
    long Slot = -1;
};

}  // namespace vantris::cli
