// WebAccess against a bare libcurl GET on 127.0.0.1, and a 64 MiB body through WebAccess.
//
// Prints the ratio of a WebAccess GET of a 1 KiB page to a bare fresh-handle libcurl GET of the
// same page (goal: at most 1.3), from the benchmarks' means and from alternating pairs, the
// throughput of a 64 MiB body, and the peak resident memory of a fresh process that fetches that
// body once, divided by the body size (goal: at most 3).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPairs.h"
#include "bench/BenchSupport.h"
#include "web/WebAccess.h"

namespace {

using quorlith::bench::Median;

constexpr size_t kPageSize = 1024;
constexpr size_t kBigSize = 64u << 20;

int serverPort = 0;

std::string Url(const char* path) {
    return "http://127.0.0.1:" + std::to_string(serverPort) + path;
}

// A fresh handle per GET, as a program without WebAccess would make it.
size_t BareGet(const std::string& url) {
    return quorlith::bench::BareCurlGet(url).size();
}

size_t WebAccessGet(const std::string& address) {
    quorlith::Text url(address.c_str());
    return quorlith::WebAccess(url).view().size();
}

void BareCurlGet1KiB(benchmark::State& state) {
    const std::string url = Url("/page");
    for (auto _ : state) {
        if (BareGet(url) != kPageSize) state.SkipWithError("bare GET: wrong body");
    }
}

void WebAccessGet1KiB(benchmark::State& state) {
    const std::string url = Url("/page");
    for (auto _ : state) {
        if (WebAccessGet(url) != kPageSize) state.SkipWithError("WebAccess GET: wrong body");
    }
}

// The two GETs in alternation, so that both meet the same load from whatever else the machine
// runs; the ratio of their medians.
double PairedRatio(int pairs) {
    const std::string url = Url("/page");
    std::vector<double> bare;
    std::vector<double> ours;
    const auto timed = [](auto&& get) {
        const auto start = std::chrono::steady_clock::now();
        get();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            bare.push_back(timed([&] { BareGet(url); }));
            ours.push_back(timed([&] { WebAccessGet(url); }));
        } else {
            ours.push_back(timed([&] { WebAccessGet(url); }));
            bare.push_back(timed([&] { BareGet(url); }));
        }
    }
    return Median(ours) / Median(bare);
}

void WebAccessGet64MiB(benchmark::State& state) {
    const std::string address = Url("/big");
    for (auto _ : state) {
        quorlith::Text url(address.c_str());
        const quorlith::Bytes body = quorlith::WebAccess(url);
        if (body.view().size() != kBigSize) state.SkipWithError("WebAccess GET: wrong body");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

BENCHMARK(BareCurlGet1KiB)->UseRealTime();
BENCHMARK(WebAccessGet1KiB)->UseRealTime();
BENCHMARK(WebAccessGet64MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each benchmark's real time per iteration for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                seconds[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// The fresh process: one 64 MiB GET, then its time and its peak resident memory.
int RssChild(int argc, char** argv, int port) {
    QCoreApplication app(argc, argv);
    quorlith::InitWebAccess();
    serverPort = port;
    quorlith::Text url(Url("/big").c_str());
    const long before = PeakResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    const quorlith::Bytes body = quorlith::WebAccess(url);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %f %ld %ld\n", body.view().size(), seconds, before, PeakResidentKiB());
    return body.view().size() == kBigSize ? 0 : 1;
}

void MeasureInFreshProcess(const char* self) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const std::string port = std::to_string(serverPort);
        execl("/proc/self/exe", self, "--rss-child", port.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    size_t bytes = 0;
    double seconds = 0;
    long before = 0;
    long peak = 0;
    if (std::sscanf(output.c_str(), "%zu %lf %ld %ld", &bytes, &seconds, &before, &peak) != 4 ||
        bytes != kBigSize) {
        std::printf("64 MiB in a fresh process: failed (%s)\n", output.c_str());
        return;
    }
    const double mib = static_cast<double>(kBigSize) / (1 << 20);
    std::printf(
        "64 MiB in a fresh process: %.1f MiB/s, peak resident %.1f MiB (%.1f MiB before "
        "the call) = %.2f x the body (goal: at most 3)\n",
        mib / seconds, peak / 1024.0, before / 1024.0,
        peak * 1024.0 / static_cast<double>(kBigSize));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--rss-child") == 0) {
        return RssChild(argc, argv, std::atoi(argv[2]));
    }
    QCoreApplication app(argc, argv);
    quorlith::InitWebAccess();

    httplib::Server server;
    const std::string page(kPageSize, 'p');
    server.Get("/page", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html");
    });
    // The big body is produced in pieces, so the server does not hold 64 MiB of its own.
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kBigSize, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     static const std::string chunk(1 << 16, 'b');
                                     const size_t n = std::min(length, chunk.size());
                                     (void)offset;
                                     sink.write(chunk.data(), n);
                                     return true;
                                 });
    });
    serverPort = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bare = reporter.seconds.find("BareCurlGet1KiB");
    const auto ours = reporter.seconds.find("WebAccessGet1KiB");
    if (bare != reporter.seconds.end() && ours != reporter.seconds.end()) {
        std::printf("WebAccess GET 1 KiB / bare libcurl GET 1 KiB, mean times above = %.2f\n",
                    ours->second / bare->second);
        std::printf(
            "WebAccess GET 1 KiB / bare libcurl GET 1 KiB, medians of 2000 alternating "
            "pairs = %.2f (goal: at most 1.3)\n",
            PairedRatio(2000));
    }
    MeasureInFreshProcess(argv[0]);

    server.stop();
    listener.join();
    benchmark::Shutdown();
    return 0;
}
