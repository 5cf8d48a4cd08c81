// Recent<T>: the most recent records of something that happens all run long (sounds
// played, analytics events sent), for tests and tools to read. It keeps at most a fixed
// number, dropping the oldest, so a run of thousands of levels holds no more than a short
// one. Reads like a vector of the records kept, oldest first.
#pragma once
#include <algorithm>
#include <cstddef>
#include <deque>
#include <vector>

namespace eng {

template <class T>
class Recent {
public:
    explicit Recent(size_t limit = 256) : limit_(limit) {}

    void push_back(T value) {
        if (items_.size() >= limit_) {
            items_.pop_front();
            ++dropped_;
        }
        items_.push_back(std::move(value));
    }
    template <class It>
    void insert_back(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }
    void clear() { items_.clear(); }

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const T& operator[](size_t i) const { return items_[i]; }
    const T& front() const { return items_.front(); }
    const T& back() const { return items_.back(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    size_t Limit() const { return limit_; }
    // How many older records have been dropped to keep within the limit.
    size_t Dropped() const { return dropped_; }

    operator std::vector<T>() const { return {items_.begin(), items_.end()}; }
    friend bool operator==(const Recent& r, const std::vector<T>& v) {
        return r.items_.size() == v.size() && std::equal(v.begin(), v.end(), r.items_.begin());
    }

private:
    std::deque<T> items_;
    size_t limit_;
    size_t dropped_ = 0;
};

}  // namespace eng
