// The replaceable global allocation functions, counting each call; the memory itself
// comes from malloc as before.
#include "bench/alloc_counter.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> allocations{0};
std::atomic<bool> reporting{false};
thread_local bool inReport = false;

// Where an allocation comes from, as raw frames on stderr (addr2line -f -C -e the bench
// binary turns the offsets into functions and lines). backtrace_symbols_fd allocates
// nothing; backtrace itself may once, which the guard keeps from recursing.
void Report(std::size_t size) {
    if (inReport) return;
    inReport = true;
    void* frames[24];
    int n = backtrace(frames, 24);
    char head[64];
    int len = std::snprintf(head, sizeof head, "allocation of %zu bytes:\n", size);
    if (len > 0) (void)!write(2, head, static_cast<size_t>(len));
    backtrace_symbols_fd(frames + 2, n > 2 ? n - 2 : 0, 2);
    inReport = false;
}

void* Allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (reporting.load(std::memory_order_relaxed)) Report(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace

uint64_t benchalloc::Count() { return allocations.load(std::memory_order_relaxed); }

void benchalloc::SetReporting(bool on) {
    if (on) {
        void* warm[1];
        backtrace(warm, 1);  // loads the unwinder before anything is reported
    }
    reporting.store(on, std::memory_order_relaxed);
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
