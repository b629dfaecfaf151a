// The medians of timings that a Google Benchmark binary took of Quorlith and its peer in
// alternation, so that whatever else the machine did met both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quorlith::bench {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The counters of a benchmark that timed Quorlith and its peer in alternation: the median of
// each series under its own name, and "ratio", Quorlith's median over the peer's.
inline void SetPairedMedians(benchmark::State& state, const char* oursName,
                             const std::vector<double>& ours, const char* peerName,
                             const std::vector<double>& peer) {
    const double oursMedian = Median(ours), peerMedian = Median(peer);
    state.counters[oursName] = oursMedian;
    state.counters[peerName] = peerMedian;
    state.counters["ratio"] = peerMedian > 0 ? oursMedian / peerMedian : 0;
}

}  // namespace quorlith::bench
