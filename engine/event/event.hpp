// Event<Args...>: a typed multicast notification.
//
// Subscribers are identified by (object, member function): adding the same pair twice
// calls it twice, removing names the pair again and takes out its last occurrence.
// A raise calls the subscriber list as it stood when the raise began: a subscriber
// added during the raise is first called next time; one removed during the raise is
// still called this time if it had not been reached yet. The list is copy-on-write,
// so a raise costs no allocation. A change made while no raise holds the list is made in
// place, and a list replaced during a raise lends its storage to the next copy, so that
// subscribing and unsubscribing as the game plays allocate nothing once the list has
// grown to its size.
//
// Subscribers that are engine objects (components) carry their liveness token: a
// subscriber whose object has been destroyed is skipped and dropped rather than
// called through a dangling pointer.
#pragma once
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/object/life.hpp"

namespace eng {

namespace detail {
void ReportSubscriberError(const void* target, const std::exception& e);
void ReportDeadSubscriber();

struct SubscriberKey {
    const void* target = nullptr;
    std::array<unsigned char, 32> fn{};
    size_t fnSize = 0;
    uint64_t token = 0;  // for free callbacks added by token
    bool operator==(const SubscriberKey& o) const {
        return target == o.target && fnSize == o.fnSize && token == o.token &&
               std::memcmp(fn.data(), o.fn.data(), fnSize) == 0;
    }
};
}  // namespace detail

template <class... Args>
class Event {
public:
    using Callback = std::function<void(Args...)>;

    template <class T>
    void Add(T* target, void (T::*method)(Args...)) {
        Entry e;
        e.key = MakeKey(target, method);
        e.member = &CallMember<T>;
        if constexpr (std::is_base_of_v<Object, T>) e.life = target->Life();
        Mutate([&](List& list) { list.push_back(std::move(e)); });
    }

    template <class T>
    void Remove(T* target, void (T::*method)(Args...)) {
        auto key = MakeKey(target, method);
        RemoveKey(key);
    }

    // A free callback; returns a token to remove it with.
    uint64_t Add(Callback cb, LifePtr life = nullptr) {
        Entry e;
        e.key.token = ++nextToken_;
        e.call = std::move(cb);
        e.life = std::move(life);
        uint64_t token = e.key.token;
        Mutate([&](List& list) { list.push_back(std::move(e)); });
        return token;
    }
    void Remove(uint64_t token) {
        detail::SubscriberKey key;
        key.token = token;
        RemoveKey(key);
    }

    // Takes room for `count` subscribers now (an event whose subscribers come later, in
    // play), so that adding them allocates nothing.
    void Reserve(size_t count) {
        Mutate([count](List& list) { list.reserve(count); });
    }

    bool HasSubscribers() const { return list_ && !list_->empty(); }
    size_t SubscriberCount() const { return list_ ? list_->size() : 0; }
    void Clear() {
        list_.reset();
        spare_.reset();
    }

    // Calls the list as it stands now. An exception thrown by one subscriber is
    // logged and the others are still called.
    void Raise(Args... args) {
        if (!list_) return;
        std::shared_ptr<List> snapshot = list_;
        bool sawDead = false;
        for (const Entry& e : *snapshot) {
            if (e.life && !e.life->alive) {
                sawDead = true;
                continue;
            }
            try {
                if (e.member)
                    e.member(e.key, args...);
                else
                    e.call(args...);
            } catch (const std::exception& ex) {
                detail::ReportSubscriberError(e.key.target, ex);
            }
        }
        Release(std::move(snapshot));
        if (sawDead) DropDead();
    }

private:
    struct Entry {
        detail::SubscriberKey key;
        // A member subscriber is called through its key (no callable to allocate); a free
        // one through `call`.
        void (*member)(const detail::SubscriberKey&, Args...) = nullptr;
        Callback call;
        LifePtr life;
    };
    using List = std::vector<Entry>;

    // A first list comes with room for a few subscribers, so that the next few (one that
    // starts in play, say) do not grow it.
    static std::shared_ptr<List> NewList() {
        auto list = std::make_shared<List>();
        list->reserve(4);
        return list;
    }

    template <class T, class M>
    static detail::SubscriberKey MakeKey(T* target, M method) {
        static_assert(sizeof(M) <= 32, "member function pointer too large");
        detail::SubscriberKey key;
        key.target = static_cast<const void*>(target);
        std::memcpy(key.fn.data(), &method, sizeof(M));
        key.fnSize = sizeof(M);
        return key;
    }

    template <class T>
    static void CallMember(const detail::SubscriberKey& key, Args... args) {
        void (T::*method)(Args...);
        std::memcpy(&method, key.fn.data(), sizeof method);
        (static_cast<T*>(const_cast<void*>(key.target))->*method)(args...);
    }

    // Only a raise in progress shares the list; with none, the list is changed in place.
    // An emptied list is kept for its storage (HasSubscribers reads it as none).
    template <class F>
    void Mutate(F&& f) {
        if (list_ && list_.use_count() == 1) {
            f(*list_);
            return;
        }
        std::shared_ptr<List> next;
        if (spare_ && spare_.use_count() == 1) {
            next = std::move(spare_);  // emptied when it was kept
            if (list_) next->assign(list_->begin(), list_->end());
        } else {
            next = list_ ? std::make_shared<List>(*list_) : NewList();
        }
        f(*next);
        list_ = std::move(next);
    }

    // A raise's list that was replaced while it ran is held by nothing else now: its
    // storage serves the next copy.
    void Release(std::shared_ptr<List> snapshot) {
        if (snapshot == list_ || snapshot.use_count() != 1) return;
        snapshot->clear();
        spare_ = std::move(snapshot);
    }

    void RemoveKey(const detail::SubscriberKey& key) {
        if (!list_) return;
        for (size_t i = list_->size(); i-- > 0;) {
            if ((*list_)[i].key == key) {
                Mutate([i](List& list) { list.erase(list.begin() + static_cast<long>(i)); });
                return;
            }
        }
    }

    void DropDead() {
        detail::ReportDeadSubscriber();
        Mutate([](List& list) {
            std::erase_if(list, [](const Entry& e) { return e.life && !e.life->alive; });
        });
    }

    std::shared_ptr<List> list_;
    std::shared_ptr<List> spare_;  // storage of a list replaced during a raise
    uint64_t nextToken_ = 0;
};

}  // namespace eng
