// RunWithin: a job on a worker thread, waited for with a limit while the caller's events run. A
// job that ends in time counts as in time; one that does not is abandoned, told so, and left to
// end by itself with what it shares kept alive; the caller's timers fire during the wait.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

#include "worker/WorkerThread.h"
#include "worker/WorkerWait.h"

namespace quorlith {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct WaitCase {
    const char* name;
    std::chrono::milliseconds jobTakes;
    int64_t limitMs;
    bool inTime;
    friend void PrintTo(const WaitCase& row, std::ostream* os) { *os << row.name; }
};

class RunWithinCases : public testing::TestWithParam<WaitCase> {
protected:
    void TearDown() override { EXPECT_TRUE(WaitForWorkerThreads(5s)); }
};

TEST_P(RunWithinCases, InTimeOrAbandonedAtTheLimit) {
    const WaitCase& c = GetParam();
    // Held by the job too: the job may outlive the call.
    auto seenAbandoned = std::make_shared<std::atomic<bool>>(false);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    const auto start = Clock::now();
    const bool inTime = RunWithin(
        [c, seenAbandoned, ran](const std::atomic<bool>& abandoned) {
            *ran = true;
            const auto until = Clock::now() + c.jobTakes;
            while (Clock::now() < until && !abandoned) std::this_thread::sleep_for(1ms);
            *seenAbandoned = abandoned.load();
        },
        c.limitMs);
    const auto waited = Clock::now() - start;

    EXPECT_EQ(inTime, c.inTime);
    if (c.inTime) {
        EXPECT_TRUE(*ran);
        EXPECT_FALSE(*seenAbandoned);
        return;
    }
    // Returned at the limit, not at the job's end; the job is told and ends soon after. The limit
    // is counted on the millisecond uptime counter, whose start reading may be up to 1 ms late.
    EXPECT_GE(waited, std::chrono::milliseconds(c.limitMs - 1));
    EXPECT_LT(waited, c.jobTakes);
    ASSERT_TRUE(WaitForWorkerThreads(5s));
    EXPECT_TRUE(*seenAbandoned);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunWithinCases,
                         testing::Values(WaitCase{"QuickJob", 0ms, 1000, true},
                                         WaitCase{"JobWellInsideTheLimit", 50ms, 2000, true},
                                         WaitCase{"JobPastTheLimit", 3000ms, 200, false},
                                         WaitCase{"NoTimeAtAll", 3000ms, 0, false},
                                         WaitCase{"LimitAlreadyPast", 3000ms, -5, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RunWithin, CallersTimersFireDuringTheWait) {
    // Shared with the job, which outlives the call if it times out.
    auto fired = std::make_shared<std::atomic<bool>>(false);
    auto sawTimer = std::make_shared<std::atomic<bool>>(false);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [fired] { *fired = true; });
    timer.start(10);
    // The job waits for the caller's timer; were the caller not dispatching its events, the job
    // would run to its own end at 2 s and the call would time out.
    EXPECT_TRUE(RunWithin(
        [fired, sawTimer](const std::atomic<bool>& abandoned) {
            const auto until = Clock::now() + 2s;
            while (!*fired && !abandoned && Clock::now() < until) {
                std::this_thread::sleep_for(1ms);
            }
            *sawTimer = fired->load();
        },
        1000));
    EXPECT_TRUE(*sawTimer);
    EXPECT_TRUE(WaitForWorkerThreads(5s));
}

}  // namespace
}  // namespace quorlith
