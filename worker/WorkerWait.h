// A job run on a worker thread (worker/WorkerThread) while the calling thread waits for it with a
// time limit and keeps dispatching its Qt events, the way WebAccess waits for an exchange: in a
// nested event loop woken by the job's end, by any event, or by a timer at the remaining limit;
// without an application object, on a condition variable. A job still running at the limit is
// abandoned, never killed: it is told so and left to end by itself, and what it shares with the
// caller lives until both sides are done with it. EndAllWaits ends every such wait at once, for
// the program's end.
//
// Example: the job's result is shared, since an abandoned job may outlive the wait.
//   #include <memory>
//   #include "text/Bytes.h"
//   auto answer = std::make_shared<Bytes>();
//   const bool inTime = RunWithin(
//       [answer](const std::atomic<bool>& abandoned) {
//           if (!abandoned.load()) *answer = Bytes(std::string_view("done"));
//       },
//       /*limitMs=*/800);
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QEventLoop;

namespace quorlith {

// The end of one job, shared by the worker that runs it and the caller that waits for it.
class WorkerEnd {
public:
    // Called once by the worker when the job is done; wakes the waiting caller.
    void Finish();

    // Waits until Finish or until limitMs have passed since start (an UptimeMs reading). True
    // when the job finished within the limit; false on a time-out, and at once once EndAllWaits
    // has been called. A handler run inside the wait may hold it past the limit: a job that had
    // ended in time still counts as in time then.
    bool WaitWithin(int32_t start, int64_t limitMs);

private:
    friend void EndAllWaits();

    bool WaitPass(int64_t ms);
    bool Finished();
    void Wake();  // with mutex_ held

    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    int32_t finishedAt_ = 0;         // the uptime at the job's end
    QEventLoop* waiting_ = nullptr;  // the caller's nested loop while it runs
};

// Ends every wait for good, for the program's end: each WaitWithin now waiting, in any thread and
// however deeply nested, returns false at once, and every later one returns false without
// waiting. May be called from any thread.
void EndAllWaits();
bool WaitsEnded();

// Runs job on a worker thread and waits for it at most limitMs as above. True when it ended in
// time. False when no thread could be started or every wait has been ended (job not run), or on
// a time-out: abandoned, which
// the job is handed, then turns true, and the job must stop soon and touch only what it holds
// itself (captured shared_ptr). The job's results must not be read after a false return.
bool RunWithin(std::function<void(const std::atomic<bool>& abandoned)> job, int64_t limitMs);

// RunWithin for a job that gives a value: the value, or nothing when RunWithin returns false.
// The job holds what it reads (captured by value), since an abandoned job may outlive the call;
// the value is kept apart until both sides are done with it.
template <class Result>
std::optional<Result> ResultWithin(std::function<Result(const std::atomic<bool>& abandoned)> job,
                                   int64_t limitMs) {
    auto result = std::make_shared<std::optional<Result>>();
    const bool inTime =
        RunWithin([result, job = std::move(job)](
                      const std::atomic<bool>& abandoned) { *result = job(abandoned); },
                  limitMs);
    if (!inTime) return std::nullopt;
    return std::move(*result);
}

}  // namespace quorlith
