/*
 * Recycles small memory blocks through per-thread free lists, one per size class, so repeated
 * allocations can skip the heap. Allocate pops a block and Free pushes it back, without locks: a
 * block freed on another thread joins that thread's list. Larger sizes go straight to the heap.
 */
#include "engine/object/block_pool.hpp"

#include <new>

namespace eng {

namespace {

constexpr std::size_t CLASSES = BlockPool::MAX_POOLED / BlockPool::GRAIN;

struct FreeBlock {
    FreeBlock* next;
};

struct Lists {
    FreeBlock* head[CLASSES] = {};
    int count[CLASSES] = {};
    ~Lists();
};

// Trivially destructible, so still readable while other thread-local objects are torn
// down: a block freed after the lists are gone goes straight back to the heap.
thread_local bool listsGone = false;
thread_local Lists lists;

Lists::~Lists() {
    listsGone = true;
    for (std::size_t c = 0; c < CLASSES; ++c)
        while (FreeBlock* b = head[c]) {
            // Read before the delete, since the link lies inside the block itself.
            head[c] = b->next;
            ::operator delete(b);
        }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool POOLING = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool POOLING = false;
#else
constexpr bool POOLING = true;
#endif
#else
constexpr bool POOLING = true;
#endif

// Class c holds blocks of (c + 1) * GRAIN bytes.
std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / BlockPool::GRAIN; }

}  // namespace

void* BlockPool::Allocate(std::size_t size) {
    if (!POOLING || size > MAX_POOLED || listsGone) return ::operator new(size ? size : 1);
    const std::size_t c = ClassOf(size);
    if (FreeBlock* b = lists.head[c]) {
        lists.head[c] = b->next;
        --lists.count[c];
        return b;
    }
    // Allocates the full class size so the block can serve later requests of its class: GRAIN + 1
    // bytes gives c = 1, a block of 2 * GRAIN.
    return ::operator new((c + 1) * GRAIN);
}

// The size must fall in the class the block was allocated for, or a later Allocate could hand out
// too small a block.
void BlockPool::Free(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (!POOLING || size > MAX_POOLED || listsGone) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = ClassOf(size);
    if (lists.count[c] >= CAP_PER_CLASS) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = lists.head[c];
    lists.head[c] = b;
    ++lists.count[c];
}

bool BlockPool::Pooling() { return POOLING; }

std::size_t BlockPool::FreeBlocks() {
    if (listsGone) return 0;
    std::size_t n = 0;
    for (int k : lists.count) n += static_cast<std::size_t>(k);
    return n;
}

}  // namespace eng
