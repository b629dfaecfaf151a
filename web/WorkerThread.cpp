/*
 * Starts detached threads and keeps a mutex-guarded count of those still running, so exit code can
 * wait, within a time limit, for that count to reach zero.
 */
#include "web/WorkerThread.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace quorlith {

namespace {

struct Census {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

// Never destroyed: threads may still report to it while the process exits.
Census& TheCensus() {
    static Census* census = new Census;
    return *census;
}

void Leave() {
    Census& census = TheCensus();
    std::lock_guard lock(census.mutex);
    --census.running;
    census.changed.notify_all();
}

}  // namespace

bool StartThread(std::function<void()> entry) {
    Census& census = TheCensus();
    {
        std::lock_guard lock(census.mutex);
        // Counted before the thread exists, so a wait begun right after StartThread returns cannot
        // miss it.
        ++census.running;
    }
    try {
        std::thread([entry = std::move(entry)]() mutable {
            {
                // Moving entry into a local in its own block destroys it and what it captured
                // before Leave lowers the count.
                const std::function<void()> run = std::move(entry);
                run();
            }
            Leave();
        }).detach();
    } catch (const std::system_error&) {
        // A thread that was never created cannot run Leave itself, so the count taken above is
        // undone here.
        Leave();
        return false;
    } catch (const std::bad_alloc&) {
        Leave();
        return false;
    }
    return true;
}

int RunningWorkerThreads() {
    Census& census = TheCensus();
    std::lock_guard lock(census.mutex);
    return census.running;
}

bool WaitForWorkerThreads(std::chrono::milliseconds timeout) {
    Census& census = TheCensus();
    std::unique_lock lock(census.mutex);
    return census.changed.wait_for(lock, timeout, [&] { return census.running == 0; });
}

}  // namespace quorlith
