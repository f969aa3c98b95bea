/*
 * Passes runs between an owner and one worker thread through the Pending flag. Hand sets it, Serve
 * clears it once Work returns, and Wait sleeps until then. A single condition variable carries the
 * signals both ways, so each sleeper rechecks its own condition on waking.
 */
#include "output/BackgroundTask.h"

#include <system_error>

namespace vantris {

bool TBackgroundTask::Hand() {
    if (!Thread.joinable()) {
        try {
            Thread = std::thread(&TBackgroundTask::Serve, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        Pending = true;
    }
    Changed.notify_all();
    return true;
}

void TBackgroundTask::Wait() {
    if (!Thread.joinable()) return;
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return !Pending; });
}

void TBackgroundTask::Stop() noexcept {
    if (!Thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    Changed.notify_all();
    Thread.join();
    // Reset after the join, when no worker reads it; otherwise a thread started later would end as
    // soon as it was idle.
    Stopping = false;
}

void TBackgroundTask::Serve() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        Changed.wait(lock, [this] { return Pending || Stopping; });
        // A run handed over is done even when stopping: its owner counts on it.
        if (!Pending) return;
        // Unlocked while working, with Pending still true, so Stop can set its flag meanwhile and
        // Wait keeps waiting.
        lock.unlock();
        Work();
        lock.lock();
        Pending = false;
        Changed.notify_all();
    }
}

}  // namespace vantris
