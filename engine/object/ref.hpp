// Ref<T>: a handle to a scene object, component or transform that reads as empty once
// its target has been destroyed. Dereferencing an empty Ref throws NullReference,
// which the frame loop logs with the failing object's name; the frame goes on.
#pragma once
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/object/life.hpp"

namespace eng {

class NullReference : public std::runtime_error {
public:
    explicit NullReference(const std::string& what) : std::runtime_error(what) {}
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), life_(p ? p->Life() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.Get()), life_(o.Get() ? o.LifeOf() : nullptr) {}

    T* Get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return &Deref(); }
    T& operator*() const { return Deref(); }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() {
        ptr_ = nullptr;
        life_.reset();
    }
    const LifePtr& LifeOf() const { return life_; }

private:
    T& Deref() const {
        T* p = Get();
        if (!p) throw NullReference("null reference");
        return *p;
    }
    T* ptr_ = nullptr;
    LifePtr life_;
};

// Dereference a plain pointer that scene data may leave empty.
template <class T>
T& Need(T* p, const char* what) {
    if (!p) throw NullReference(std::string(what) + " is missing");
    return *p;
}

}  // namespace eng
