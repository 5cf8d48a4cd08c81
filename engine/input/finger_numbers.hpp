// Numbers a platform's touch identifiers the way a phone numbers fingers: each new finger
// takes the smallest number not in use, and a lifted finger frees its number.
#pragma once
#include <cstdint>
#include <map>

namespace eng {

class FingerNumbers {
public:
    // The engine's finger for a platform touch id; -1 when it is unknown and `create` is false.
    int For(int64_t platformId, bool create) {
        auto it = numbers_.find(platformId);
        if (it != numbers_.end()) return it->second;
        if (!create) return -1;
        int next = 0;
        while (InUse(next)) ++next;
        numbers_[platformId] = next;
        return next;
    }
    void Release(int64_t platformId) { numbers_.erase(platformId); }
    void Clear() { numbers_.clear(); }

private:
    bool InUse(int n) const {
        for (const auto& entry : numbers_)
            if (entry.second == n) return true;
        return false;
    }
    std::map<int64_t, int> numbers_;
};

}  // namespace eng
