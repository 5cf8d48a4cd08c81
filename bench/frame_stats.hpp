// Per-frame figures for the frame benchmarks: each frame's time and heap allocations,
// kept in storage reserved up front (so that keeping them allocates nothing), then
// reported as the median, the 99th percentile and the allocations per frame. A benchmark
// may set frames apart from steady play (Level 1's frame in which the run ends and the
// end screen is built): they still count in allocs_per_frame, and the frames of steady
// play alone are reported beside it as allocs_per_steady_frame.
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
            std::fprintf(stderr, "frame %llu\n", static_cast<unsigned long long>(frames_));
            benchalloc::SetReporting(true);
        }
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto end = std::chrono::steady_clock::now();
        if (stacks_) benchalloc::SetReporting(false);
        lastAllocations_ = benchalloc::Count() - allocsBefore;
        allocations_ += lastAllocations_;
        ++frames_;
        if (micros_.size() < micros_.capacity())
            micros_.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }

    // The frame just timed is not one of steady play.
    void SetLastApart() {
        if (stacks_)
            std::fprintf(stderr, "frame %llu set apart\n",
                         static_cast<unsigned long long>(frames_ - 1));
        apartAllocations_ += lastAllocations_;
        ++apartFrames_;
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
            static_cast<double>(allocations_) / static_cast<double>(frames_);
        if (apartFrames_ > 0) {
            const uint64_t steadyFrames = frames_ - apartFrames_;
            state.counters["allocs_per_steady_frame"] =
                steadyFrames ? static_cast<double>(allocations_ - apartAllocations_) /
                                   static_cast<double>(steadyFrames)
                             : 0.0;
            state.counters["frames_apart"] = static_cast<double>(apartFrames_);
        }
    }

private:
    bool stacks_;
    std::vector<double> micros_;
    uint64_t frames_ = 0;
    uint64_t allocations_ = 0;
    uint64_t lastAllocations_ = 0;
    uint64_t apartAllocations_ = 0;
    uint64_t apartFrames_ = 0;
};

}  // namespace benchframe
