// WebAccess beside a bare libcurl GET (a fresh easy handle per call, in this same process) of the
// same page from the same server: a 1 KiB page per call (goal: at most 1.3 times the bare GET's
// time) and a 64 MiB body's throughput (goal: at most 1.5 times the bare GET's time). The server
// is quorlith_bench_server in a process of its own, named by QUORLITH_BENCH_HOST
// ("127.0.0.1:PORT"). An application object exists, as in the program, so WebAccess waits in a
// nested event loop.
//
// BM_PairedGet is what bench/run reads: each iteration makes both GETs back to back, which one
// goes first alternating, so that whatever else the machine runs meets both alike. Its counters
// are the medians of the two series in microseconds ("webaccess_us", "bare_us") and their ratio.
// BM_BareCurlGet and BM_WebAccessGet time each side on its own.
//
// BM_StepsGet goes from the one to the other in steps, to show where the time goes: the bare GET;
// the same GET with the libcurl settings WebAccess makes (the exchange's own option functions:
// its header lines, agent and cookie engine, a multi handle with progress and header callbacks);
// that GET on a parked worker thread while the caller waits in a nested event loop for a posted
// Quit event; and WebAccess itself. Each iteration makes all four, the first one rotating.
// Counters: the medians in microseconds
// ("bare_us", "settings_us", "worker_us", "webaccess_us").
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchSupport.h"
#include "web/CurlTransfer.h"
#include "web/RequestHeaders.h"
#include "web/WebAccess.h"
#include "worker/WorkerThread.h"

namespace quorlith {
namespace {

constexpr int64_t kPageBytes = 1024;
constexpr int64_t kLargeBytes = int64_t{64} << 20;

using bench::BareCurlGet;
using bench::Median;
using Clock = std::chrono::steady_clock;

std::string& Host() {
    static std::string host;
    return host;
}

std::string UrlOf(const char* path) {
    return "http://" + Host() + path;
}

// A GET as libcurl makes it for WebAccess, with the options the exchange sets
// (SetExchangeOptions, SetHopOptions) and its poll loop, without any of WebAccess's own work
// around it.
class SettingsGet {
public:
    explicit SettingsGet(const std::string& url) : url_(url) {
        const Text address(url);
        const Text headerText = RequestHeaderText(Text(), address, Text("GET"), Bytes(), Text());
        for (const std::string& line : CurlHeaderLines(headerText, /*proxied=*/false)) {
            curl_slist* grown = curl_slist_append(lines_.get(), line.c_str());
            if (grown == nullptr) break;
            if (!lines_) lines_.reset(grown);
        }
        agent_ = AgentText(Text()).str();
    }

    std::string operator()() const {
        const std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
        const std::unique_ptr<CURLM, CurlDeleter> multi(curl_multi_init());
        const std::unique_ptr<CURLU, CurlDeleter> address(curl_url());
        if (!easy || !multi || !address ||
            curl_url_set(address.get(), CURLUPART_URL, url_.c_str(), /*flags=*/0) != CURLUE_OK) {
            return {};
        }
        ExchangeControl control;
        TransferState state;
        state.control = &control;
        state.easy = easy.get();
        state.bodyLimit = static_cast<size_t>(kBodyLimit);
        SetExchangeOptions(easy.get(), agent_.c_str(), /*cookieEngine=*/true, /*resolve=*/nullptr,
                           state);
        SetHopOptions(easy.get(), address.get(), /*secure=*/false, /*proxy=*/"", lines_.get(),
                      /*postBody=*/nullptr);
        PerformTransfer(multi.get(), easy.get(), control);
        return std::move(state.body);
    }

private:
    struct CurlDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
        void operator()(CURLU* url) const { curl_url_cleanup(url); }
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    std::string url_;
    std::string agent_;
    std::unique_ptr<curl_slist, CurlDeleter> lines_;
};

// get() on a parked worker thread; the caller waits in a nested event loop until the worker
// posts a Quit event to it.
std::string OnWorker(const std::function<std::string()>& get) {
    QEventLoop loop;
    std::mutex mutex;
    bool finished = false;
    std::string body;
    const bool started = StartThread([&] {
        std::string fetched = get();
        std::lock_guard lock(mutex);
        body = std::move(fetched);
        finished = true;
        QCoreApplication::postEvent(&loop, new QEvent(QEvent::Quit));
    });
    if (!started) return body;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (finished) break;
        }
        loop.exec();
    }
    // The worker lets go of the lock after posting; after that nothing of this frame is touched.
    std::lock_guard lock(mutex);
    return body;
}

int64_t WebAccessGet(const Text& url) {
    Text variable = url;
    const Bytes body = WebAccess(variable);
    benchmark::DoNotOptimize(body.data());
    return body.size();
}

std::string WrongSize(const char* who, int64_t got, int64_t expected) {
    return std::string(who) + ": body of " + std::to_string(got) + " bytes, expected " +
           std::to_string(expected);
}

void BM_BareCurlGet(benchmark::State& state, const char* path, int64_t expected) {
    const std::string url = UrlOf(path);
    for (auto _ : state) {
        const std::string body = BareCurlGet(url);
        benchmark::DoNotOptimize(body.data());
        const auto got = static_cast<int64_t>(body.size());
        if (got != expected) {
            state.SkipWithError(WrongSize("bare GET", got, expected).c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * expected);
}

void BM_WebAccessGet(benchmark::State& state, const char* path, int64_t expected) {
    const Text url(UrlOf(path));
    for (auto _ : state) {
        const int64_t got = WebAccessGet(url);
        if (got != expected) {
            state.SkipWithError(WrongSize("WebAccess", got, expected).c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * expected);
}

void BM_PairedGet(benchmark::State& state, const char* path, int64_t expected) {
    const std::string address = UrlOf(path);
    const Text url(address);
    std::vector<double> ours, bare;
    bool webAccessFirst = false;
    const auto timeBare = [&](double& us) {
        const Clock::time_point start = Clock::now();
        const std::string body = BareCurlGet(address);
        us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        return static_cast<int64_t>(body.size());
    };
    const auto timeOurs = [&](double& us) {
        const Clock::time_point start = Clock::now();
        const int64_t got = WebAccessGet(url);
        us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        return got;
    };
    for (auto _ : state) {
        double oursUs = 0, bareUs = 0;
        int64_t oursGot = 0, bareGot = 0;
        if (webAccessFirst) {
            oursGot = timeOurs(oursUs);
            bareGot = timeBare(bareUs);
        } else {
            bareGot = timeBare(bareUs);
            oursGot = timeOurs(oursUs);
        }
        webAccessFirst = !webAccessFirst;
        if (oursGot != expected || bareGot != expected) {
            state.SkipWithError((oursGot != expected ? WrongSize("WebAccess", oursGot, expected)
                                                     : WrongSize("bare GET", bareGot, expected))
                                    .c_str());
            break;
        }
        ours.push_back(oursUs);
        bare.push_back(bareUs);
        state.SetIterationTime((oursUs + bareUs) / 1e6);
    }
    bench::SetPairedMedians(state, "webaccess_us", ours, "bare_us", bare);
    state.SetBytesProcessed(state.iterations() * 2 * expected);
}

void BM_StepsGet(benchmark::State& state, const char* path, int64_t expected) {
    const std::string address = UrlOf(path);
    const Text url(address);
    const SettingsGet settingsGet(address);
    const std::array<const char*, 4> names = {"bare_us", "settings_us", "worker_us",
                                              "webaccess_us"};
    const std::array<std::function<int64_t()>, 4> steps = {
        [&] { return static_cast<int64_t>(BareCurlGet(address).size()); },
        [&] { return static_cast<int64_t>(settingsGet().size()); },
        [&] { return static_cast<int64_t>(OnWorker([&] { return settingsGet(); }).size()); },
        [&] { return WebAccessGet(url); },
    };
    std::array<std::vector<double>, 4> times;
    size_t first = 0;
    for (auto _ : state) {
        double total = 0;
        bool ok = true;
        for (size_t k = 0; k < steps.size(); ++k) {
            const size_t step = (first + k) % steps.size();
            const Clock::time_point start = Clock::now();
            const int64_t got = steps[step]();
            const double us =
                std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            ok = ok && got == expected;
            times[step].push_back(us);
            total += us;
        }
        first = (first + 1) % steps.size();
        if (!ok) {
            state.SkipWithError("a step fetched a body of the wrong size");
            break;
        }
        state.SetIterationTime(total / 1e6);
    }
    for (size_t step = 0; step < steps.size(); ++step) {
        state.counters[names[step]] = Median(times[step]);
    }
}

// Wall-clock time throughout: both sides wait on other threads (the server, the worker).
BENCHMARK_CAPTURE(BM_PairedGet, page1k, "/page1k", kPageBytes)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
// A pair takes about a third of a second: a fixed number of them, so that each repetition's
// medians rest on more than the two or three pairs a time limit would allow.
BENCHMARK_CAPTURE(BM_PairedGet, body64m, "/body64m", kLargeBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK_CAPTURE(BM_StepsGet, page1k, "/page1k", kPageBytes)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_BareCurlGet, page1k, "/page1k", kPageBytes)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WebAccessGet, page1k, "/page1k", kPageBytes)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BareCurlGet, body64m, "/body64m", kLargeBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WebAccessGet, body64m, "/body64m", kLargeBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quorlith

int main(int argc, char** argv) {
    const char* host = std::getenv("QUORLITH_BENCH_HOST");
    if (host == nullptr || *host == '\0') {
        std::fprintf(stderr,
                     "%s: set QUORLITH_BENCH_HOST to the 127.0.0.1:PORT of a running "
                     "quorlith_bench_server\n",
                     argv[0]);
        return 2;
    }
    quorlith::Host() = host;
    quorlith::InitWebAccess();
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
