// Per-frame figures for the frame benchmarks: each frame's time and heap allocations,
// kept in storage reserved up front (so that keeping them allocates nothing), then
// reported as the median, the 99th percentile and the allocations per frame.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/alloc_counter.hpp"

namespace benchframe {

class FrameStats {
public:
    explicit FrameStats(size_t frames) : stacks_(std::getenv("ERADASH_BENCH_ALLOC_STACKS")) {
        micros_.reserve(frames);
    }

    template <class F>
    void Time(F&& frame) {
        const uint64_t allocsBefore = benchalloc::Count();
        if (stacks_) {
            std::fprintf(stderr, "frame %zu\n", micros_.size());
            benchalloc::SetReporting(true);
        }
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto end = std::chrono::steady_clock::now();
        if (stacks_) benchalloc::SetReporting(false);
        allocations_ += benchalloc::Count() - allocsBefore;
        if (micros_.size() < micros_.capacity())
            micros_.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }

    void Report(benchmark::State& state) {
        if (micros_.empty()) return;
        std::vector<double> sorted = micros_;
        std::sort(sorted.begin(), sorted.end());
        auto at = [&](double q) {
            auto i = static_cast<size_t>(q * static_cast<double>(sorted.size() - 1));
            return sorted[i];
        };
        state.counters["p50_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
        state.counters["allocs_per_frame"] =
            static_cast<double>(allocations_) / static_cast<double>(micros_.size());
    }

private:
    bool stacks_;
    std::vector<double> micros_;
    uint64_t allocations_ = 0;
};

}  // namespace benchframe
