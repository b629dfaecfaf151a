// WebAccess calls in a row, each timing out against a server that accepts and reads but never
// answers. Afterwards the threads, the open files and the resident memory of the process come
// back to where they were: an abandoned exchange leaves nothing behind. Two kinds of abandoned
// exchange: three hundred with a limit of 0 s, given up before their worker connects, and a few
// dozen with a limit of 1 s, given up while connected and waiting for the answer.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "HostileServer.h"
#include "ProcessProbe.h"
#include "TimedCall.h"
#include "worker/WorkerThread.h"

namespace quorlith::hostile {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int64_t kMiB = 1024;  // in KiB

// AddressSanitizer holds freed memory back in its quarantine, so resident memory grows with
// every allocation there; LeakSanitizer checks at exit what would have leaked instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsMeaningful = false;
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif

struct SoakCase {
    const char* name;
    int calls;
    int limitSeconds;
    bool everyCallReachesTheServer = false;
    friend void PrintTo(const SoakCase& row, std::ostream* os) { *os << row.name; }
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class HostileSoak : public testing::TestWithParam<SoakCase> {};

TEST_P(HostileSoak, TimeoutsLeaveNothingBehind) {
    const int kCalls = GetParam().calls;
    const int kLimitSeconds = GetParam().limitSeconds;
    HostileServer silent;
    const int threadsAtStart = ThreadsInProcess();
    silent.Handle("/never", [](Connection& c) { c.WaitForClientToLeave(60s); });
    silent.Handle("/ok", [](Connection& c) { c.Send(Response("200 OK", "", "ok")); });

    // One complete exchange and one time-out first, so that what the libraries set up once
    // (libcurl, the event loop, the allocator's arenas) is in the baseline.
    ASSERT_EQ(TimedGet(silent.Url("/ok"), 10).body.str(), "ok");
    ASSERT_TRUE(IsTimeoutText(TimedGet(silent.Url("/never"), kLimitSeconds).body));
    ASSERT_TRUE(WaitForWorkerThreads(5s));
    ASSERT_TRUE(silent.WaitForFinished(silent.ConnectionCount(), 5s));
    // A worker that has reported its end may take a moment to leave the process.
    ASSERT_TRUE(WaitForThreadsAtMost(threadsAtStart, 5s));
    const size_t connectionsBefore = silent.ConnectionCount();
    const int threadsBefore = ThreadsInProcess();
    const int filesBefore = OpenFiles();
    const int64_t residentBefore = ResidentKiB();

    const auto start = Clock::now();
    double slowest = 0;
    int timeouts = 0;
    for (int i = 0; i < kCalls; ++i) {
        const CallResult call = TimedGet(silent.Url("/never"), kLimitSeconds);
        if (IsTimeoutText(call.body) && call.headers.str() == kNotWritten) ++timeouts;
        slowest = std::max(slowest, call.seconds);
    }
    const double soakSeconds = SecondsSince(start);
    const int workersAtEnd = RunningWorkerThreads();
    const int threadsAtEnd = ThreadsInProcess();
    EXPECT_EQ(timeouts, kCalls);

    // Within a few seconds every worker has gone, and every connection it opened is closed.
    const auto settling = Clock::now();
    EXPECT_TRUE(WaitForWorkerThreads(5s));
    EXPECT_EQ(RunningWorkerThreads(), 0);
    const size_t reached = silent.ConnectionCount() - connectionsBefore;
    if (GetParam().everyCallReachesTheServer) {
        EXPECT_EQ(reached, static_cast<size_t>(kCalls));
    }
    EXPECT_TRUE(silent.WaitForFinished(silent.ConnectionCount(), 5s));
    EXPECT_TRUE(WaitForThreadsAtMost(threadsBefore, 5s));
    const double settleSeconds = SecondsSince(settling);
    EXPECT_LE(OpenFiles(), filesBefore);
    const int64_t grown = ResidentKiB() - residentBefore;
    if (kResidentMemoryIsMeaningful) {
        EXPECT_LE(grown, 4 * kMiB);
    }

    std::cout << GetParam().name << ": " << kCalls << " time-outs in " << soakSeconds
              << " s (slowest call " << slowest * 1000 << " ms); " << reached
              << " of them reached the server; at the end " << workersAtEnd
              << " workers still running and " << threadsAtEnd << " threads (" << threadsBefore
              << " before), settled in " << settleSeconds << " s to " << ThreadsInProcess()
              << " threads; open files " << filesBefore << " -> " << OpenFiles()
              << "; resident memory " << residentBefore / kMiB << " MiB, grown by " << grown
              << " KiB\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileSoak,
    testing::Values(SoakCase{.name = "ThreeHundredGivenUpAtOnce", .calls = 300, .limitSeconds = 0},
                    SoakCase{.name = "ThirtyGivenUpWhileConnected",
                             .calls = 30,
                             .limitSeconds = 1,
                             .everyCallReachesTheServer = true}),
    [](const testing::TestParamInfo<SoakCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith::hostile
