#include "worker/WorkerWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include "text/Uptime.h"
#include "worker/EventPump.h"
#include "worker/WorkerThread.h"

namespace quorlith {

namespace {

// What a job shares with its caller: freed by whichever side lets go of it last.
struct JobHandOff {
    WorkerEnd end;
    std::atomic<bool> abandoned{false};
};

// Set by EndAllWaits, never cleared.
std::atomic<bool> waitsEnded{false};

// The waits now running, so that EndAllWaits can wake each one. Never destroyed: a wait may
// still be running in some thread while the process exits.
struct Waiting {
    std::mutex mutex;
    std::vector<WorkerEnd*> ends;
};

Waiting& TheWaiting() {
    static auto* waiting = new Waiting;
    return *waiting;
}

// Lists a wait among the running ones for its lifetime.
class ListedWait {
public:
    explicit ListedWait(WorkerEnd& end) : end_(end) {
        Waiting& waiting = TheWaiting();
        std::lock_guard lock(waiting.mutex);
        waiting.ends.push_back(&end_);
    }
    ~ListedWait() {
        Waiting& waiting = TheWaiting();
        std::lock_guard lock(waiting.mutex);
        std::erase(waiting.ends, &end_);
    }
    ListedWait(const ListedWait&) = delete;
    ListedWait& operator=(const ListedWait&) = delete;

private:
    WorkerEnd& end_;
};

}  // namespace

bool WaitsEnded() {
    return waitsEnded.load(std::memory_order_acquire);
}

void EndAllWaits() {
    waitsEnded.store(true, std::memory_order_release);
    Waiting& waiting = TheWaiting();
    std::lock_guard lock(waiting.mutex);
    for (WorkerEnd* end : waiting.ends) {
        std::lock_guard endLock(end->mutex_);
        end->Wake();
    }
}

void WorkerEnd::Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedAt_ = UptimeMs();
    Wake();
}

void WorkerEnd::Wake() {
    if (waiting_ != nullptr) {
        // A Quit event makes the loop return from exec (a loop in another thread, or further
        // out in this one, can only be told by an event). Posted under the lock the caller takes
        // before its loop goes away; an event still queued when the loop is destroyed goes with
        // it.
        QCoreApplication::postEvent(waiting_, new QEvent(QEvent::Quit));
    }
    ended_.notify_all();
}

bool WorkerEnd::Finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

// Sleeps until the job ends or ms pass, dispatching the calling thread's events meanwhile when
// there is an application object. True when a nested loop did that dispatching.
bool WorkerEnd::WaitPass(int64_t ms) {
    const auto interval = static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
    if (QCoreApplication::instance() != nullptr) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        {
            // Checked under the lock that EndAllWaits takes to wake this loop, so that an end
            // signalled at any moment either stops the loop from starting or finds it waiting.
            std::lock_guard lock(mutex_);
            if (finished_ || WaitsEnded()) return false;
            waiting_ = &loop;
        }
        timer.start(interval);
        const int code = loop.exec();
        {
            std::lock_guard lock(mutex_);
            waiting_ = nullptr;
        }
        // -1: the application is quitting and its loops return at once; sleep on the job's end
        // instead of turning round without pause.
        if (code != -1) return true;
    }
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, std::chrono::milliseconds(interval),
                    [&] { return finished_ || WaitsEnded(); });
    return false;
}

bool WorkerEnd::WaitWithin(int32_t start, int64_t limitMs) {
    const ListedWait listed(*this);
    for (;;) {
        const int64_t remaining = limitMs - UptimeSince(start);
        const bool dispatched = remaining > 0 && !Finished() && WaitPass(remaining);
        // Nobody takes an answer any more, and no further event is dispatched on its behalf.
        if (WaitsEnded()) return false;
        // Every wake lets pending events run; after a nested loop they already have.
        if (!dispatched) PumpEvents();
        {
            std::lock_guard lock(mutex_);
            if (finished_) {
                return static_cast<uint32_t>(finishedAt_) - static_cast<uint32_t>(start) <
                       static_cast<uint64_t>(std::max<int64_t>(limitMs, 0));
            }
        }
        if (UptimeSince(start) >= limitMs) return false;
    }
}

bool RunWithin(std::function<void(const std::atomic<bool>& abandoned)> job, int64_t limitMs) {
    if (WaitsEnded()) return false;
    auto handOff = std::make_shared<JobHandOff>();
    // Read before the worker starts, so that its end is never measured as before the start.
    const int32_t start = UptimeMs();
    const bool started = StartThread([handOff, job = std::move(job)] {
        job(handOff->abandoned);
        handOff->end.Finish();
    });
    if (!started) return false;
    if (handOff->end.WaitWithin(start, limitMs)) return true;
    handOff->abandoned = true;
    return false;
}

}  // namespace quorlith
