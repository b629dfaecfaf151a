/*
 * Keeps one process-wide record, under one mutex, of entries still running and threads parked for
 * more. StartThread counts an entry, then gives it to the last-parked thread or a new detached
 * one; RunThread runs entries in a loop, uncounting each and parking until the next arrives or
 * kParkTime passes.
 */
#include "worker/WorkerThread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quorlith {

namespace {

// A parked thread waits here for its next entry.
struct Parking {
    std::condition_variable woken;
    std::function<void()> entry;
};

struct Workers {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::vector<Parking*> parked;
};

// Never destroyed: threads may still report to it while the process exits.
Workers& TheWorkers() {
    static Workers* workers = new Workers;
    return *workers;
}

void RunThread(std::function<void()> entry) {
    Workers& workers = TheWorkers();
    Parking parking;
    for (;;) {
        {
            // Moved into a scoped local so that the entry and its captures are destroyed before
            // the count drops.
            const std::function<void()> run = std::move(entry);
            run();
        }
        std::unique_lock lock(workers.mutex);
        --workers.running;
        workers.changed.notify_all();
        if (workers.parked.size() >= static_cast<size_t>(kMaxParkedThreads)) return;
        workers.parked.push_back(&parking);
        // On a time-out the thread unlists itself while still holding the lock, so StartThread
        // cannot pick a thread that is leaving.
        if (!parking.woken.wait_for(lock, kParkTime, [&] { return bool(parking.entry); })) {
            std::erase(workers.parked, &parking);
            return;
        }
        entry = std::move(parking.entry);
        // Cleared so that the next park's predicate waits for a fresh entry.
        parking.entry = nullptr;
    }
}

}  // namespace

bool StartThread(std::function<void()> entry) {
    Workers& workers = TheWorkers();
    {
        std::lock_guard lock(workers.mutex);
        // Counted before the hand-off, so waiters never see zero while an entry is about to run.
        ++workers.running;
        if (!workers.parked.empty()) {
            Parking* parking = workers.parked.back();
            workers.parked.pop_back();
            parking->entry = std::move(entry);
            parking->woken.notify_one();
            return true;
        }
    }
    try {
        std::thread([entry = std::move(entry)]() mutable { RunThread(std::move(entry)); }).detach();
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // The closure that held entry is gone with the thread that never started.
    std::lock_guard lock(workers.mutex);
    // Undoes the count taken above, since the entry never ran.
    --workers.running;
    workers.changed.notify_all();
    return false;
}

int RunningWorkerThreads() {
    Workers& workers = TheWorkers();
    std::lock_guard lock(workers.mutex);
    return workers.running;
}

bool WaitForWorkerThreads(std::chrono::milliseconds timeout) {
    Workers& workers = TheWorkers();
    std::unique_lock lock(workers.mutex);
    return workers.changed.wait_for(lock, timeout, [&] { return workers.running == 0; });
}

}  // namespace quorlith
