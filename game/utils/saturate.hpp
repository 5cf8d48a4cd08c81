// Counters that a long run (or an edited settings file) can push to the end of the stored
// 32-bit range stop there instead of wrapping round to a negative balance or level.
#pragma once
#include <climits>

namespace Utils {

// a + b, held to [INT_MIN, INT_MAX]; `clamped` tells whether it had to be.
constexpr int SaturatingAdd(int a, int b, bool& clamped) {
    long long sum = static_cast<long long>(a) + b;
    clamped = sum > INT_MAX || sum < INT_MIN;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

}  // namespace Utils
