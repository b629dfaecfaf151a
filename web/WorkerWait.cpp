#include "web/WorkerWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "text/EventPump.h"
#include "text/Uptime.h"
#include "web/WorkerThread.h"

namespace quorlith {

namespace {

// Milliseconds since start on the 32-bit uptime counter, correct across its wrap.
int64_t Elapsed(int32_t start) {
    return static_cast<uint32_t>(UptimeMs()) - static_cast<uint32_t>(start);
}

// What a job shares with its caller: freed by whichever side lets go of it last.
struct JobHandOff {
    WorkerEnd end;
    std::atomic<bool> abandoned{false};
};

}  // namespace

void WorkerEnd::Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedAt_ = UptimeMs();
    if (waiting_ != nullptr) {
        // A Quit event makes the loop return from exec. Posted under the lock the caller takes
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
            std::lock_guard lock(mutex_);
            if (finished_) return false;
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
    ended_.wait_for(lock, std::chrono::milliseconds(interval), [&] { return finished_; });
    return false;
}

bool WorkerEnd::WaitWithin(int32_t start, int64_t limitMs) {
    for (;;) {
        const int64_t remaining = limitMs - Elapsed(start);
        const bool dispatched = remaining > 0 && !Finished() && WaitPass(remaining);
        // Every wake lets pending events run; after a nested loop they already have.
        if (!dispatched) PumpEvents();
        {
            std::lock_guard lock(mutex_);
            if (finished_) {
                return static_cast<uint32_t>(finishedAt_) - static_cast<uint32_t>(start) <
                       static_cast<uint64_t>(std::max<int64_t>(limitMs, 0));
            }
        }
        if (Elapsed(start) >= limitMs) return false;
    }
}

bool RunWithin(std::function<void(const std::atomic<bool>& abandoned)> job, int64_t limitMs) {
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
