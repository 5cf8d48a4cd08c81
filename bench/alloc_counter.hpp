// Counts the heap allocations of this process (the benchmarks replace the global
// operator new), so that a benchmark can say how many a frame makes.
#pragma once
#include <cstdint>

namespace benchalloc {

// Allocations made so far by every thread.
uint64_t Count();

}  // namespace benchalloc
