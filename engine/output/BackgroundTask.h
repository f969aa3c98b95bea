#pragma once
// One piece of work run again and again on a thread of its own, one run at a time, so that the
// run's thread can go on meanwhile. The owner fills the fields the work reads, hands it over, and
// reads what it left only after Wait: between the two, those fields are the work's alone.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vantris {

class TBackgroundTask {
public:
    // `work` must not throw: it keeps its failure for the owner to raise.
    explicit TBackgroundTask(std::function<void()> work) : Work(std::move(work)) {}
    ~TBackgroundTask() { Stop(); }
    TBackgroundTask(const TBackgroundTask&) = delete;
    TBackgroundTask& operator=(const TBackgroundTask&) = delete;

    // Runs the work once more, the thread being started by the first hand-over, so that an owner
    // with nothing to hand over costs no thread. False, with nothing run, when the system gives
    // no thread: the owner then does the work itself. Only when no run is pending.
    bool Hand();
    // Until the run handed over, if any, is over.
    void Wait();
    // Waits for the run handed over, if any, and ends the thread; a later Hand starts a new one.
    void Stop() noexcept;

private:
    void Serve();

    std::function<void()> Work;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Pending = false;  // guarded by Lock, as is Stopping
    bool Stopping = false;
};

}  // namespace vantris
