// The call around the exchange: the scheme rule, the wait with its limit and its nested event
// loop, abandoned workers, and the conversions of the body.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <sys/resource.h>
#endif

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClosedPort.h"
#include "Printers.h"
#include "codepage/CodePage.h"
#include "support/LoopbackServer.h"
#include "support/SanitizerBuild.h"
#include "support/UnderWine.h"
#include "support/WebCall.h"
#include "web/CookieJar.h"
#include "web/WebAccess.h"
#include "worker/WorkerThread.h"

namespace quorlith {
namespace {

using support::RawReply;
using support::RawServer;
using support::Reply;
using support::RequestLines;
using support::Response;
using Clock = std::chrono::steady_clock;

Text T(const std::string& s) {
    return Text(std::string_view(s));
}

// A call given a limit of 1 s returns within this much more; one that times out at once, within
// kAtOnceSeconds. Both grow under ThreadSanitizer (support/SanitizerBuild.h).
constexpr double kLateSeconds = 0.8 * kWallClockAllowanceFactor;
constexpr double kAtOnceSeconds = 0.5 * kWallClockAllowanceFactor;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

#ifdef _WIN32

// Windows counts processor time in units of 100 ns.
double Seconds(const FILETIME& time) {
    return static_cast<double>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 1e7;
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

int ThreadsInProcess() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &thread); more;
         more = Thread32Next(snapshot, &thread)) {
        if (thread.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

#else

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int ThreadsInProcess() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

#endif

using support::UnderWine;

// Answers after delayMs (cut short when the server goes).
RawServer::Responder Slow(int delayMs, std::string body) {
    return [delayMs, body](const std::string&) {
        RawReply reply = Reply("200 OK", "Set-Cookie: late=1; path=/\r\n", body);
        reply.delayMs = delayMs;
        return reply;
    };
}

TEST(WebAccessTimeoutText, IsTheNinetyFourBytes) {
    ASSERT_EQ(kTimeoutText.size(), 94);
    // The whole text, which the other tests compare answers with.
    EXPECT_EQ(kTimeoutText, Utf8ToGbk(Text("超时返回，指定网站不能访问，或者你的网络出现问题，"
                                           "你可以把参数中的＂超时返回＂的值设置长一些。")));
}

class WebAccessTest : public testing::Test {
protected:
    void SetUp() override { CookieJarClear(); }
    void TearDown() override { CookieJarClear(); }

    RawServer fast{[](const std::string&) { return Reply("200 OK", "", "fast"); }};
};

TEST_F(WebAccessTest, BlankUrlFetchesNothing) {
    Text url = "   ";
    Text headers = "kept";
    EXPECT_TRUE(CallWebAccess(url, {.limitSeconds = 10, .returnedHeaders = &headers}).empty());
    EXPECT_EQ(url, Text("   "));
    EXPECT_EQ(headers, Text("kept"));
    Text empty;
    EXPECT_TRUE(WebAccess(empty).empty());
}

TEST_F(WebAccessTest, MissingSchemeIsPrefixedAndFetched) {
    const std::string address = fast.Url("/x");
    Text url = T(address.substr(7));
    EXPECT_EQ(WebAccess(url).str(), "fast");
    EXPECT_EQ(url.str(), address);
    EXPECT_EQ(RequestLines(fast.Requests().at(0)).at(0), "GET /x HTTP/1.1");
}

struct SchemeCase {
    const char* name;
    Text url;
    Text after;
};

class SchemeRuleTable : public testing::TestWithParam<SchemeCase> {};

// A limit of 0 returns at the first wake, so no network is needed to see the rewrite.
TEST_P(SchemeRuleTable, Prefix) {
    Text url = GetParam().url;
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 0}).str(), kTimeoutText.str());
    EXPECT_EQ(url, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemeRuleTable,
    testing::Values(
        SchemeCase{.name = "Http", .url = "http://h/", .after = "http://h/"},
        SchemeCase{.name = "Https", .url = "https://h/", .after = "https://h/"},
        SchemeCase{.name = "None", .url = "h/x", .after = "http://h/x"},
        SchemeCase{
            .name = "UpperCaseIsNotAScheme", .url = "HTTP://h/", .after = "http://HTTP://h/"},
        SchemeCase{.name = "LeadingBlankKept", .url = " http://h/", .after = "http:// http://h/"}),
    [](const auto& test) { return test.param.name; });

TEST_F(WebAccessTest, ZeroAndNegativeLimitsTimeOutAtOnce) {
    for (int limit : {0, -1}) {
        Text url = T(fast.Url("/"));
        Text headers = "kept";
        const auto start = Clock::now();
        EXPECT_EQ(CallWebAccess(url, {.limitSeconds = limit, .returnedHeaders = &headers}).str(),
                  kTimeoutText.str())
            << limit;
        EXPECT_LT(SecondsSince(start), kAtOnceSeconds) << limit;
        EXPECT_EQ(headers, Text("kept"));
    }
}

TEST_F(WebAccessTest, SlowServerTimesOutAtTheLimit) {
    RawServer slow(Slow(4000, "late"));
    Text url = T(slow.Url("/"));
    Text headers = "kept headers";
    Text cookies = "kept cookies";
    const auto start = Clock::now();
    const Bytes body = CallWebAccess(
        url, {.limitSeconds = 1, .returnedHeaders = &headers, .returnedCookies = &cookies});
    const double elapsed = SecondsSince(start);
    std::cout << "a 1 s limit came back after " << elapsed << " s\n";
    EXPECT_EQ(body.str(), kTimeoutText.str());
    EXPECT_GE(elapsed, 0.95);
    EXPECT_LT(elapsed, 1 + kLateSeconds);
    EXPECT_EQ(headers, Text("kept headers"));
    EXPECT_EQ(cookies, Text("kept cookies"));
}

TEST_F(WebAccessTest, AbandonedWorkerStopsPromptlyAndChangesNothing) {
    RawServer slow(Slow(30000, "late"));
    Text url = T(slow.Url("/"));
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 1}).str(), kTimeoutText.str());
    // The transfer is woken and dropped: no waiting out the server's 30 seconds.
    EXPECT_TRUE(WaitForWorkerThreads(std::chrono::milliseconds(1000)));
    EXPECT_TRUE(CookieJarLines().empty());
}

TEST_F(WebAccessTest, HundredsOfTimeoutsLeaveNoThreads) {
    const int before = ThreadsInProcess();
    {
        RawServer slow(Slow(30000, "late"));
        for (int i = 0; i < 300; ++i) {
            Text url = T(slow.Url("/"));
            ASSERT_EQ(CallWebAccess(url, {.limitSeconds = 0}).str(), kTimeoutText.str());
        }
        EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(10)));
        EXPECT_EQ(RunningWorkerThreads(), 0);
    }
    // With the server's own threads joined, what is left beyond what was there before is at
    // most the parked workers (a worker that has reported its end may take a moment to leave
    // the process, well within the time a parked one stays), and they end once they have had
    // no work for a while.
    const auto settled = Clock::now() + kParkTime / 2;
    while (ThreadsInProcess() > before + kMaxParkedThreads && Clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LE(ThreadsInProcess(), before + kMaxParkedThreads);
    const auto deadline = Clock::now() + kParkTime + std::chrono::seconds(3);
    while (ThreadsInProcess() > before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LE(ThreadsInProcess(), before);
}

// What the calls say on stderr: nothing for an answer, one line for each failed call, a time-out
// included once its abandoned transfer has stopped.
TEST_F(WebAccessTest, EachFailedCallIsSaidOnceAndAnAnswerNotAtAll) {
    ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(5)));  // earlier tests' workers
    RawServer slow(Slow(4000, "late"));
    testing::internal::CaptureStderr();
    Text answered = T(fast.Url("/"));
    EXPECT_EQ(CallWebAccess(answered, {.limitSeconds = 10}).str(), "fast");
    Text refused = T("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    EXPECT_TRUE(CallWebAccess(refused, {.limitSeconds = 10}).empty());
    Text timedOut = T(slow.Url("/"));
    EXPECT_EQ(CallWebAccess(timedOut, {.limitSeconds = 1}).str(), kTimeoutText.str());
    EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(5)));
    const std::string log = testing::internal::GetCapturedStderr();
    // Each line up to libcurl's words for the code.
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find(" (")));
    EXPECT_EQ(lines, (std::vector<std::string>{"quorlith: exchange failed at transfer: code 7",
                                               "quorlith: exchange failed at transfer: code 42"}))
        << log;
}

TEST_F(WebAccessTest, WaitBurnsNoProcessorTime) {
    RawServer slow(Slow(2200, "done"));
    Text url = T(slow.Url("/"));
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 10}).str(), "done");
    EXPECT_GE(SecondsSince(start), 2.0);
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.2);
}

TEST_F(WebAccessTest, CallFromAnotherThreadWaitsInALoopOfItsOwn) {
    // A thread other than the application's runs its own nested loop for the wait.
    std::string body;
    std::thread caller([&] {
        Text url = T(fast.Url("/"));
        body = WebAccess(url).str();
    });
    caller.join();
    EXPECT_EQ(body, "fast");
}

TEST_F(WebAccessTest, EventsAreDispatchedDuringTheWait) {
    RawServer slow(Slow(600, "outer"));
    int fired = 0;
    QTimer::singleShot(50, [&] { ++fired; });
    QTimer::singleShot(200, [&] { ++fired; });
    Text url = T(slow.Url("/"));
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 10}).str(), "outer");
    EXPECT_EQ(fired, 2);
}

TEST_F(WebAccessTest, NestedCallReturnsFirst) {
    RawServer slow(Slow(800, "outer"));
    std::vector<std::string> order;
    QTimer::singleShot(100, [&] {
        Text inner = T(fast.Url("/inner"));
        order.push_back("inner:" + CallWebAccess(inner, {.limitSeconds = 10}).str());
    });
    Text url = T(slow.Url("/outer"));
    const Bytes outer = CallWebAccess(url, {.limitSeconds = 10});
    order.push_back("outer:" + outer.str());
    EXPECT_EQ(order, (std::vector<std::string>{"inner:fast", "outer:outer"}));
}

TEST_F(WebAccessTest, OuterLimitKeepsCountingDuringANestedCall) {
    RawServer slow(Slow(5000, "outer"));
    RawServer middling(Slow(300, "inner"));
    std::string inner;
    QTimer::singleShot(100, [&] {
        Text url = T(middling.Url("/"));
        inner = CallWebAccess(url, {.limitSeconds = 10}).str();
    });
    Text url = T(slow.Url("/"));
    const auto start = Clock::now();
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 1}).str(), kTimeoutText.str());
    const double elapsed = SecondsSince(start);
    EXPECT_EQ(inner, "inner");
    EXPECT_GE(elapsed, 0.95);
    EXPECT_LT(elapsed, 1 + kLateSeconds);
}

TEST_F(WebAccessTest, WorkerEndedInTimeKeepsItsAnswerWhenTheWaitWakesLate) {
    // The outer worker ends in time, but the nested call holds the outer wait past its limit:
    // the answer was complete before the limit and is kept.
    RawServer slowInner(Slow(1500, "inner"));
    QTimer::singleShot(0, [&] {
        Text url = T(slowInner.Url("/"));
        CallWebAccess(url, {.limitSeconds = 10});
    });
    Text url = T(fast.Url("/"));
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 1}).str(), "fast");
}

TEST_F(WebAccessTest, WorkerEndingAfterTheLimitGivesTheTimeoutText) {
    // The nested call holds the outer wait until after the outer worker has ended, but that end
    // came after the outer limit: a time-out, though the answer is there when the wait wakes.
    RawServer slowOuter(Slow(1300, "outer"));
    RawServer slowInner(Slow(2200, "inner"));
    QTimer::singleShot(0, [&] {
        Text url = T(slowInner.Url("/"));
        CallWebAccess(url, {.limitSeconds = 10});
    });
    Text url = T(slowOuter.Url("/"));
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 1}).str(), kTimeoutText.str());
}

// The limit holds for the call's own exchange, not for handlers that run inside its wait: a
// nested call returns first, so the outer call returns after it, whatever the outer limit.
TEST_F(WebAccessTest, NestedCallHoldsTheOuterReturnPastItsLimit) {
    RawServer silent(Slow(30000, "late"));
    double innerSeconds = 0;
    QTimer::singleShot(100, [&] {
        Text url = T(silent.Url("/inner"));
        const auto start = Clock::now();
        EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 2}).str(), kTimeoutText.str());
        innerSeconds = SecondsSince(start);
    });
    Text url = T(silent.Url("/outer"));
    const auto start = Clock::now();
    EXPECT_EQ(CallWebAccess(url, {.limitSeconds = 1}).str(), kTimeoutText.str());
    const double elapsed = SecondsSince(start);
    std::cout << "a 1 s call returned after " << elapsed << " s around a nested call of "
              << innerSeconds << " s\n";
    EXPECT_GE(elapsed, 2.0);
    EXPECT_LT(elapsed, 2 + 2 * kWallClockAllowanceFactor);
}

TEST_F(WebAccessTest, OverlappingExchangesKeepEachOthersCookies) {
    RawServer slowA([](const std::string&) {
        RawReply reply = Reply("200 OK", "Set-Cookie: a=1; path=/\r\n", "a");
        reply.delayMs = 500;
        return reply;
    });
    RawServer setsB(
        [](const std::string&) { return Reply("200 OK", "Set-Cookie: b=2; path=/\r\n", "b"); });
    QTimer::singleShot(50, [&] {
        Text url = T(setsB.Url("/"));
        WebAccess(url);
    });
    Text url = T(slowA.Url("/"));
    EXPECT_EQ(WebAccess(url).str(), "a");
    // Both on 127.0.0.1 (the port does not part cookies), so the next request carries both.
    RawServer echo([](const std::string& request) {
        return Reply("200 OK", "", support::HeaderValue(request, "Cookie"));
    });
    Text echoUrl = T(echo.Url("/"));
    const std::string sent = WebAccess(echoUrl).str();
    EXPECT_TRUE(sent == "a=1; b=2" || sent == "b=2; a=1") << sent;
}

class ConversionTest : public testing::Test {
protected:
    RawServer server{[this](const std::string& request) {
        const std::string line = RequestLines(request).at(0);
        return Reply("200 OK", "", line.find("/big5") != std::string::npos ? big5 : utf8);
    }};
    // "中文" in UTF-8 followed by a zero byte and 'A'; "學習" in Big5.
    std::string utf8 = std::string("\xE4\xB8\xAD\xE6\x96\x87\0A", 8);
    std::string big5 = "\xBE\xC7\xB2\xDF";

    std::string Fetch(const std::string& path, std::optional<int32_t> conversion) {
        Text url = T(server.Url(path));
        return CallWebAccess(url, {.limitSeconds = 10, .conversion = conversion}).str();
    }
};

TEST_F(ConversionTest, Utf8ToGbkStopsAtTheZeroByte) {
    EXPECT_EQ(Fetch("/utf8", 1), "\xD6\xD0\xCE\xC4");
}

TEST_F(ConversionTest, Big5ToSimplified) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine's LCMapStringEx does not map traditional characters to simplified "
                        "ones: the answer came back as \"\\x8CW\\xC1\\x95\", 學習 unchanged";
    }
    // "学习" in code page 936.
    EXPECT_EQ(Fetch("/big5", 2), "\xD1\xA7\xCF\xB0");
}

TEST_F(ConversionTest, OtherValuesReturnEveryByte) {
    EXPECT_EQ(Fetch("/utf8", std::nullopt), utf8);
    EXPECT_EQ(Fetch("/utf8", 0), utf8);
    EXPECT_EQ(Fetch("/utf8", 3), utf8);
}

// --- the answer over the bound, told apart ----------------------------------------------------

struct OverBoundCase {
    const char* name;
    RawReply reply;
    int32_t limitSeconds = 10;
    bool overBound = false;
    std::string body = "";

    friend void PrintTo(const OverBoundCase& row, std::ostream* os) { *os << row.name; }
};

class OverBound : public testing::TestWithParam<OverBoundCase> {};

// Only an answer refused for its size is said to be over the bound; every other empty answer
// (and a time-out) is not.
TEST_P(OverBound, IsSaidOnlyForAnAnswerPastTheBound) {
    const OverBoundCase& row = GetParam();
    RawServer server([&row](const std::string&) { return row.reply; });
    Text url = T(server.Url("/"));
    bool overBound = !row.overBound;  // written either way
    const Bytes body = CallWebAccessWithin(ExchangeBounds{.bodyLimit = 10}, url,
                                           {.limitSeconds = row.limitSeconds}, &overBound);
    EXPECT_EQ(overBound, row.overBound);
    EXPECT_EQ(body.str(), row.body);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OverBound,
    testing::Values(
        OverBoundCase{
            .name = "AtTheBound", .reply = Reply("200 OK", "", "0123456789"), .body = "0123456789"},
        OverBoundCase{.name = "DeclaredPastTheBound",
                      .reply = Reply("200 OK", "", "0123456789A"),
                      .overBound = true},
        OverBoundCase{.name = "GrowingPastTheBound",
                      .reply = RawReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n0123456789A"},
                      .overBound = true},
        OverBoundCase{.name = "EmptyBody", .reply = Reply("200 OK", "", "")},
        OverBoundCase{.name = "CutBeforeTheHeaders",
                      .reply = RawReply{.bytes = "HTTP/1.1 200 OK\r\n", .sendOnly = 5}},
        OverBoundCase{.name = "TimedOut",
                      .reply = RawReply{.bytes = Response("200 OK", "", "late"), .delayMs = 3000},
                      .limitSeconds = 1,
                      .body = kTimeoutText.str()}),
    [](const auto& test) { return std::string(test.param.name); });

#if !defined(__SANITIZE_ADDRESS__)
// Leaves the process 1 MiB of address space more than it has mapped, too little for a thread's
// stack.
void CapAddressSpace() {
#ifdef _WIN32
    // Windows has no such cap: every free range is reserved instead, but for 1 MiB set aside.
    void* spare = VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS);
    for (size_t size = size_t{1} << 46; size >= 64 * 1024;) {
        if (VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS) == nullptr) size /= 2;
    }
    VirtualFree(spare, 0, MEM_RELEASE);
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    long long vmKiB = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) vmKiB = std::stoll(line.substr(7));
    }
    const rlim_t cap = static_cast<rlim_t>(vmKiB + 1024) * 1024;
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
#endif
}
#endif

// A worker thread that cannot be started: the call gives empty Bytes at once. The address space
// is capped in a child process so that no thread stack can be mapped.
TEST(WebAccessThreadStart, FailureGivesEmptyBytesAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the cap leaves";
#else
    // Wine keeps a byte for each page of reserved address space: 128 TiB of it is 32 GB.
    if (UnderWine()) {
        GTEST_SKIP() << "under Wine, reserving the free address space took 24 GB of memory "
                        "before the kernel's out-of-memory killer ended the process";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RawServer server([](const std::string&) { return Reply("200 OK", "", "x"); });
    const std::string address = server.Url("/");
    const auto child = [&] {
        CapAddressSpace();
        Text url = T(address);
        const auto start = Clock::now();
        const Bytes body = CallWebAccess(url, {.limitSeconds = 5});
        std::_Exit(body.empty() && SecondsSince(start) < 1.0 ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
#endif
}

// EndAllWaits ends every wait for good, so each row runs in a child process of its own: a wait
// with a nested wait inside it, both on answers that never come with a 30 s limit, and the end
// signalled from inside the nested wait (as the window's close is) or from another thread. Both
// return the time-out text at once, their workers stop, and a later call returns at once without
// sending anything.
struct EndRow {
    const char* name;
    bool fromAnotherThread;
    friend void PrintTo(const EndRow& row, std::ostream* os) { *os << row.name; }
};

class WebAccessEndAllWaits : public testing::TestWithParam<EndRow> {};

TEST_P(WebAccessEndAllWaits, EveryWaitReturnsAtOnceAndNoneStartsAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool fromAnotherThread = GetParam().fromAnotherThread;
    const auto child = [fromAnotherThread] {
        support::LoopbackServer server;
        server.HandleOthers(
            [](support::Connection& c) { c.WaitForClientToLeave(std::chrono::seconds(60)); });
        bool ok = true;
        const auto check = [&ok](bool condition, const char* what) {
            if (!condition) std::cerr << "failed: " << what << "\n";
            ok = ok && condition;
        };
        std::atomic<int64_t> endedAtMs{0};
        const auto start = Clock::now();
        const auto msSinceStart = [start] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                .count();
        };
        const auto end = [&] {
            endedAtMs = msSinceStart();
            EndAllWaits();
        };
        std::thread ender;
        Bytes inner;
        int64_t innerReturnedAtMs = -1;
        QTimer::singleShot(100, [&] {
            if (fromAnotherThread) {
                ender = std::thread([&] {
                    server.WaitForRequests(2, std::chrono::milliseconds(5000));
                    end();
                });
            } else {
                QTimer::singleShot(300, end);
            }
            Text url = T(server.Url("/inner"));
            inner = WebAccess(url, std::nullopt, "", "", Bytes(), "", 30);
            innerReturnedAtMs = msSinceStart();
        });
        Text url = T(server.Url("/outer"));
        const Bytes outer = WebAccess(url, std::nullopt, "", "", Bytes(), "", 30);
        const int64_t outerReturnedAtMs = msSinceStart();
        if (ender.joinable()) ender.join();

        check(server.RequestCount() == 2, "both requests were sent before the end");
        check(endedAtMs > 0, "the end was signalled");
        check(inner == TextToBytes(kTimeoutText), "the nested call gives the time-out text");
        check(outer == TextToBytes(kTimeoutText), "the outer call gives the time-out text");
        check(innerReturnedAtMs >= endedAtMs && innerReturnedAtMs - endedAtMs < 1000,
              "the nested call returns within a second of the end");
        check(outerReturnedAtMs - endedAtMs < 1000,
              "the outer call returns within a second of the end");
        check(WaitForWorkerThreads(std::chrono::milliseconds(1000)),
              "both workers stop within a second");

        Text later = T(server.Url("/later"));
        const auto laterStart = Clock::now();
        const Bytes answer = WebAccess(later, std::nullopt, "", "", Bytes(), "", 30);
        check(SecondsSince(laterStart) < 0.2, "a later call returns at once");
        check(answer == TextToBytes(kTimeoutText), "a later call gives the time-out text");
        check(!server.WaitForConnections(3, std::chrono::milliseconds(300)),
              "a later call sends nothing");
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Ends, WebAccessEndAllWaits,
                         testing::Values(EndRow{"FromInsideTheNestedWait", false},
                                         EndRow{"FromAnotherThread", true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorlith
