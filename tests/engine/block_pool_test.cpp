// The block pool hands a freed block back to the next request of its size class, never
// to a request of another class, keeps no more than its cap, leaves large blocks to the
// heap; and what it backs (shared records, routine frames) behaves as before.
#include "engine/object/block_pool.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/object/life.hpp"

namespace {

using eng::BlockPool::Allocate;
using eng::BlockPool::Free;

TEST(BlockPool, AFreedBlockComesBackOnlyForItsOwnSizeClass) {
    if (!eng::BlockPool::Pooling())
        GTEST_SKIP() << "AddressSanitizer build: every block goes to the heap";
    struct Case {
        size_t freed, askedSame, askedOther;
    };
    // Sizes in one class share blocks; the next class up (or a large block) does not.
    const Case cases[] = {
        {1, 16, 17}, {24, 32, 33}, {48, 33, 64}, {500, 512, 513}, {100, 97, 120},
    };
    for (const Case& c : cases) {
        void* a = Allocate(c.freed);
        std::memset(a, 0xab, c.freed);  // the whole size asked for is usable
        Free(a, c.freed);
        void* other = Allocate(c.askedOther);
        EXPECT_NE(other, a) << c.freed << " handed to " << c.askedOther;
        void* same = Allocate(c.askedSame);
        EXPECT_EQ(same, a) << c.freed << " not handed to " << c.askedSame;
        std::memset(same, 0xcd, c.askedSame);
        Free(same, c.askedSame);
        Free(other, c.askedOther);
    }
}

TEST(BlockPool, KeepsAtMostItsCapAndNothingLarge) {
    if (!eng::BlockPool::Pooling())
        GTEST_SKIP() << "AddressSanitizer build: every block goes to the heap";
    const size_t before = eng::BlockPool::FreeBlocks();
    std::vector<void*> blocks;
    const int n = eng::BlockPool::CAP_PER_CLASS + 40;
    for (int i = 0; i < n; ++i) blocks.push_back(Allocate(200));
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (void* p : blocks) Free(p, 200);
    const size_t kept = eng::BlockPool::FreeBlocks() - before;
    EXPECT_LE(kept, static_cast<size_t>(eng::BlockPool::CAP_PER_CLASS));
    EXPECT_GE(kept, static_cast<size_t>(eng::BlockPool::CAP_PER_CLASS) - 1);

    const size_t beforeLarge = eng::BlockPool::FreeBlocks();
    void* large = Allocate(eng::BlockPool::MAX_POOLED + 1);
    Free(large, eng::BlockPool::MAX_POOLED + 1);
    EXPECT_EQ(eng::BlockPool::FreeBlocks(), beforeLarge);
}

TEST(BlockPool, PooledLifeTokensAreDistinctAndFreedWithTheirLastHolder) {
    // Tokens of live objects are never shared, even when one is freed and made again.
    auto a = eng::Object::NewLife();
    std::weak_ptr<eng::LifeToken> seen = a;
    auto b = eng::Object::NewLife();
    EXPECT_NE(a.get(), b.get());
    a->alive = false;
    auto held = a;
    a.reset();
    EXPECT_FALSE(seen.expired()) << "still held";
    EXPECT_FALSE(held->alive);
    held.reset();
    EXPECT_TRUE(seen.expired());
    auto c = eng::Object::NewLife();
    EXPECT_TRUE(c->alive) << "a made token starts alive, whatever block it reuses";
    EXPECT_NE(c.get(), b.get());
}

}  // namespace
