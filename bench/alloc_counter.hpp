// Counts the heap allocations of this process (the benchmarks replace the global
// operator new), so that a benchmark can say how many a frame makes.
#pragma once
#include <cstdint>

namespace benchalloc {

// Allocations made so far by every thread.
uint64_t Count();

// While on, every allocation prints its call stack to stderr (ERADASH_BENCH_ALLOC_STACKS=1
// turns it on for the timed frames of the frame benchmarks).
void SetReporting(bool on);

}  // namespace benchalloc
