// TextFind and TextReplace of the result page's 192-byte first fragment in a 16 MiB code page
// 936 page, beside std::string_view::find over the same bytes. Each search benchmark reports
// "vs_find": the throughput of the routine divided by that of std::string_view::find (goal: at
// least 0.5). A contrived page checks that the search stays linear where occurrences overlap.
// TextConcat reports the heap allocations it made per call (goal: 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace {

thread_local bool countingAllocations = false;
thread_local int64_t allocations = 0;

}  // namespace

void* operator new(std::size_t n) {
    if (countingAllocations) ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quorlith {
namespace {

std::string FromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The first fragment removed from the result page: three lines of HTML joined by CR LF.
const std::string& Fragment() {
    static const std::string fragment = FromHex(
        "3C703EA1A13C2F703E0D0A3C703E3C753E3C666F6E7420636F6C6F723D2223464630303030222073697A653D"
        "22362220666163653D22BADACCE5223ED7A2D2E2A3BABFBCC9FAB3C9BCA8D2D4B8F7CAD0D1A7BFBCB9DCC0ED"
        "B2BFC3C5B4F2D3A1CFC2B7A2B5C4B3C9BCA8B2E1CEAAD7BCA3A13C2F666F6E743E3C2F753E3C2F703E0D0A3C"
        "703E3C666F6E7420666163653D22BADACCE5222073697A653D2234223E32303136C4EACFC2B0EBC4EAB8F7BF"
        "C6B3C9BCA83C2F666F6E743E3C2F703E");
    return fragment;
}

// A 16 MiB score-sheet-like page: table rows of tags, Chinese text and numbers, with many
// near misses of the fragment ("<p>", "<font ", full-width spaces), and the fragment itself
// only at the very end, so that every search crosses the whole page.
const Text& Page() {
    static const Text page = [] {
        constexpr size_t kSize = 16u << 20;
        std::mt19937 rng(936);
        std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE), len(2, 12);
        std::string s;
        s.reserve(kSize);
        const std::string& fragment = Fragment();
        while (s.size() + fragment.size() < kSize) {
            s += "<tr><td><p>\xA1\xA1<font face=\"\xBA\xDA\xCC\xE5\" size=\"4\">";
            for (int i = len(rng); i > 0; --i) {
                s.push_back(static_cast<char>(lead(rng)));
                s.push_back(static_cast<char>(trail(rng)));
            }
            s += "</font></p></td><td>" + std::to_string(rng() % 150) + "</td></tr>\r\n";
        }
        s.resize(kSize - fragment.size(), ' ');
        s += fragment;
        return Text(std::move(s));
    }();
    return page;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per std::string_view::find of the fragment in the page, the best of a few runs.
double FindBaseline() {
    static const double seconds = [] {
        const std::string_view page = Page().view();
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(page.find(Fragment()));
            best = std::min(best, SecondsSince(start));
        }
        return best;
    }();
    return seconds;
}

void ReportAgainstFind(benchmark::State& state, double seconds) {
    const double perCall = seconds / static_cast<double>(state.iterations());
    state.counters["vs_find"] = FindBaseline() / perCall;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Page().size());
}

void BM_StringViewFind(benchmark::State& state) {
    const std::string_view page = Page().view();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(page.find(Fragment()));
    ReportAgainstFind(state, SecondsSince(start));
}
BENCHMARK(BM_StringViewFind)->Unit(benchmark::kMillisecond);

void BM_TextFind(benchmark::State& state) {
    const Text fragment(Fragment());
    const bool ignoreCase = state.range(0) != 0;
    int32_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        found = TextFind(Page(), fragment, std::nullopt, ignoreCase);
        benchmark::DoNotOptimize(found);
    }
    ReportAgainstFind(state, SecondsSince(start));
    if (found != Page().size() - fragment.size() + 1) state.SkipWithError("wrong position");
}
BENCHMARK(BM_TextFind)->ArgName("ignoreCase")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextReplace(benchmark::State& state) {
    const Text fragment(Fragment());
    const bool caseSensitive = state.range(0) != 0;
    int32_t size = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const Text replaced = TextReplace(Page(), fragment, Text(), 1, -1, caseSensitive);
        size = replaced.size();
        benchmark::DoNotOptimize(size);
    }
    ReportAgainstFind(state, SecondsSince(start));
    if (size != Page().size() - fragment.size()) state.SkipWithError("fragment not removed");
}
BENCHMARK(BM_TextReplace)->ArgName("caseSensitive")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A contrived page: 16 MiB of two-byte characters after one ASCII byte, searched for a
// 192-byte periodic text that occurs at every even offset, always on a second byte. Each
// occurrence is a full match, so a search that checks every occurrence whole would do 192
// byte comparisons per two bytes of page; the search must stay linear. No vs_find here: the
// plain find stops at the first occurrence, which this search must skip.
void BM_TextFindOverlappingOnSecondBytes(benchmark::State& state) {
    std::string page = "x";
    while (page.size() < (16u << 20)) page += "\xD6\xD0";  // 中
    const Text text(std::move(page));
    std::string periodic;
    while (periodic.size() < 192) periodic += "\xD0\xD6";
    const Text sought(periodic);
    for (auto _ : state) {
        const int32_t found = TextFind(text, sought);
        benchmark::DoNotOptimize(found);
        if (found != -1) state.SkipWithError("matched on a second byte");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_TextFindOverlappingOnSecondBytes)->Unit(benchmark::kMillisecond);

// Joining the parts of a request record's text and a large body: one allocation per call.
void BM_TextConcat(benchmark::State& state) {
    const Text large(std::string(static_cast<size_t>(state.range(0)), 'x'));
    const Text small("Content-Type: application/x-www-form-urlencoded\r\n");
    int64_t counted = 0;
    for (auto _ : state) {
        allocations = 0;
        countingAllocations = true;
        const Text joined = TextConcat(small, large, "\r\n", small, large, small);
        countingAllocations = false;
        counted += allocations;
        benchmark::DoNotOptimize(joined.data());
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(counted) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            (2 * state.range(0) + 3 * small.size() + 2));
}
BENCHMARK(BM_TextConcat)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace
}  // namespace quorlith

BENCHMARK_MAIN();
