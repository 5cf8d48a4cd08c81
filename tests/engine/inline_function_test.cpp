// InlineFunction: what it wraps is called, moved and destroyed exactly once each way,
// whether it is kept in place or in a pooled block; empty sources make an empty one.
#include "engine/tween/inline_function.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using Fn = eng::InlineFunction<int(int), 48>;

// Counts the live copies of a capture: a leak or a double destruction shows as a count
// other than what is expected.
struct Tracked {
    int* live;
    explicit Tracked(int* l) : live(l) { ++*live; }
    Tracked(const Tracked& o) : live(o.live) { ++*live; }
    Tracked(Tracked&& o) noexcept : live(o.live) { ++*live; }
    ~Tracked() { --*live; }
};

TEST(InlineFunction, SmallAndLargeCallablesAreCalledMovedAndDestroyedOnce) {
    // By bytes of extra captures: in place (well under the capacity, at it) and in a pooled block
    // (over it).
    for (size_t padding : {size_t{0}, size_t{24}, size_t{200}}) {
        int live = 0;
        {
            Tracked tracked(&live);
            Fn f;
            if (padding == 0) {
                f = [t = tracked](int x) { return x + 1 + (*t.live > 0 ? 0 : 100); };
            } else if (padding == 24) {
                std::array<char, 24> bytes{};
                bytes[3] = 2;
                f = [t = tracked, bytes](int x) { return x + bytes[3] + (*t.live > 0 ? 0 : 100); };
            } else {
                std::array<char, 200> bytes{};
                bytes[150] = 3;
                f = [t = tracked, bytes](int x) {
                    return x + bytes[150] + (*t.live > 0 ? 0 : 100);
                };
            }
            const int add = padding == 0 ? 1 : padding == 24 ? 2 : 3;
            EXPECT_EQ(live, 2) << padding;  // the local and the captured copy
            EXPECT_EQ(f(10), 10 + add) << padding;

            Fn moved(std::move(f));
            EXPECT_FALSE(f) << padding;
            EXPECT_EQ(live, 2) << padding << ": a move left a copy behind";
            EXPECT_EQ(moved(1), 1 + add) << padding;

            Fn assigned;
            assigned = std::move(moved);
            EXPECT_EQ(assigned(2), 2 + add) << padding;
            assigned = nullptr;
            EXPECT_FALSE(assigned);
            EXPECT_EQ(live, 1) << padding << ": clearing did not destroy the capture";
            EXPECT_THROW(assigned(0), std::bad_function_call);
        }
        EXPECT_EQ(live, 0) << padding;
    }
}

TEST(InlineFunction, EmptySourcesMakeAnEmptyOne) {
    std::function<int(int)> none;
    int (*nothing)(int) = nullptr;
    EXPECT_FALSE(Fn(none));
    EXPECT_FALSE(Fn(nothing));
    EXPECT_FALSE(Fn(nullptr));
    EXPECT_FALSE(Fn());
    // Full ones of the same kinds are kept and called.
    std::function<int(int)> twice = [](int x) { return 2 * x; };
    EXPECT_EQ(Fn(twice)(4), 8);
    EXPECT_EQ(Fn(+[](int x) { return x - 1; })(4), 3);
    EXPECT_EQ(Fn([](int x) { return x * x; })(4), 16);
}

TEST(InlineFunction, AMutableCaptureKeepsItsStateAcrossCallsAndMoves) {
    Fn counter = [n = 0](int step) mutable { return n += step; };
    EXPECT_EQ(counter(1), 1);
    EXPECT_EQ(counter(2), 3);
    Fn moved = std::move(counter);
    EXPECT_EQ(moved(4), 7);
    // A capture that owns memory moves its ownership, not a copy.
    auto owned = std::make_unique<int>(5);
    int* where = owned.get();
    eng::InlineFunction<int*(), 48> f = [p = std::move(owned)] { return p.get(); };
    eng::InlineFunction<int*(), 48> g = std::move(f);
    EXPECT_EQ(g(), where);
}

}  // namespace
