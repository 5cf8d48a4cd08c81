// Recent<T>: the most recent records of something that happens all run long (sounds
// played, analytics events sent), for tests and tools to read. It keeps at most a fixed
// number, dropping the oldest, so a run of thousands of levels holds no more than a short
// one. Reads like a vector of the records kept, oldest first.
//
// The records sit in a ring: once full, a new record takes the place of the oldest, so a
// long run allocates nothing more for the list itself (a queue of blocks would free one
// block and allocate another every so many records, for as long as the run lasts).
#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace eng {

template <class T>
class Recent {
public:
    explicit Recent(size_t limit = 256) : limit_(limit) {}

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator() = default;
        const_iterator(const Recent* r, size_t i) : r_(r), i_(i) {}
        const T& operator*() const { return (*r_)[i_]; }
        const T* operator->() const { return &(*r_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const Recent* r_ = nullptr;
        size_t i_ = 0;
    };

    void push_back(T value) { Put(std::move(value)); }
    // push_back of a copy made in place: once the ring is full, the oldest record is
    // assigned the new one's value, so its strings keep their storage (a record of
    // strings longer than a short string's room allocates nothing once the ring has
    // gone round).
    void Assign(const T& value) { Put(value); }
    template <class It>
    void insert_back(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }
    // Takes room for every record up to the limit now, so that filling the ring allocates
    // nothing later (for lists that are filled while the game plays).
    void ReserveAll() { items_.reserve(limit_); }
    void clear() {
        items_.clear();
        head_ = 0;
    }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const T& operator[](size_t i) const { return items_[(head_ + i) % items_.size()]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[items_.size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, items_.size()}; }
    size_t Limit() const { return limit_; }
    // How many older records have been dropped to keep within the limit.
    size_t Dropped() const { return dropped_; }
    operator std::vector<T>() const { return {begin(), end()}; }
    friend bool operator==(const Recent& r, const std::vector<T>& v) {
        return r.size() == v.size() && std::equal(v.begin(), v.end(), r.begin());
    }

private:
    // A new record, moved or copied in: at the end while there is room, else over the oldest.
    template <class U>
    void Put(U&& value) {
        if (limit_ == 0) {
            ++dropped_;
            return;
        }
        if (items_.size() < limit_) {
            items_.push_back(std::forward<U>(value));
            return;
        }
        items_[head_] = std::forward<U>(value);
        head_ = (head_ + 1) % items_.size();
        ++dropped_;
    }

    std::vector<T> items_;
    size_t head_ = 0;  // the oldest record's place, once the ring is full
    size_t limit_;
    size_t dropped_ = 0;
};

}  // namespace eng
