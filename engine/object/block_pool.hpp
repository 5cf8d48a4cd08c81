// Block pool: small blocks handed back to a free list when freed and handed out again on
// the next request of the same size class, so that what a frame makes and frees again
// (routine frames and records, tweens, liveness tokens) stops reaching the heap once the
// game has warmed up. Each thread has its own lists (no locks); a block freed on another
// thread simply joins that thread's lists. Blocks above MAX_POOLED bytes, and any beyond
// a class's cap, go to the heap as usual.
//
//   void* p = BlockPool::Allocate(48);
//   BlockPool::Free(p, 48);                       // the same size it was asked for
//   auto s = std::allocate_shared<T>(PoolAllocator<T>{});
#pragma once
#include <cstddef>

namespace eng {

namespace BlockPool {
constexpr std::size_t GRAIN = 16;        // size classes are multiples of this
constexpr std::size_t MAX_POOLED = 512;  // bytes; larger blocks are not pooled
constexpr int CAP_PER_CLASS = 256;       // free blocks kept per class and thread

void* Allocate(std::size_t size);
void Free(void* p, std::size_t size) noexcept;
// False in an AddressSanitizer build, where every block goes to the heap (so that a use
// after free is still caught where it happens).
bool Pooling();
// Free blocks this thread holds (for tests and the benchmarks).
std::size_t FreeBlocks();
}  // namespace BlockPool

// A standard allocator over the pool, for allocate_shared and containers of small nodes.
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(BlockPool::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { BlockPool::Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace eng
