// InlineFunction: a move-only callable kept in place, in a buffer of `Capacity` bytes, so
// that wrapping a lambda with a few captures (a transform, two values, a reference
// handle) allocates nothing, unlike std::function, which keeps only 16 bytes in place. A
// larger callable is kept in a block of the block pool instead. An empty function
// pointer or std::function makes an empty InlineFunction, as it would a std::function.
//
//   InlineFunction<void(float), 48> set = [ref, from](float v) { ... };
//   if (set) set(0.5f);
#pragma once
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/object/block_pool.hpp"

namespace eng {

template <class Signature, std::size_t Capacity>
class InlineFunction;

template <class R, class... Args, std::size_t Capacity>
class InlineFunction<R(Args...), Capacity> {
public:
    InlineFunction() = default;
    InlineFunction(std::nullptr_t) {}

    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, InlineFunction> &&
                                       std::is_invocable_r_v<R, D&, Args...>>>
    InlineFunction(F&& f) {
        if constexpr (requires(const D& d) { static_cast<bool>(d); }) {
            if (!static_cast<bool>(f)) return;  // an empty pointer or std::function
        }
        if constexpr (FitsInPlace<D>()) {
            ::new (static_cast<void*>(buffer_)) D(std::forward<F>(f));
            ops_ = &InPlaceOps<D>;
        } else {
            void* block = BlockPool::Allocate(sizeof(D));
            try {
                ::new (block) D(std::forward<F>(f));
            } catch (...) {
                BlockPool::Free(block, sizeof(D));
                throw;
            }
            *reinterpret_cast<void**>(buffer_) = block;
            ops_ = &PooledOps<D>;
        }
    }

    InlineFunction(InlineFunction&& o) noexcept { Take(o); }
    InlineFunction& operator=(InlineFunction&& o) noexcept {
        if (this != &o) {
            Reset();
            Take(o);
        }
        return *this;
    }
    InlineFunction& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    InlineFunction(const InlineFunction&) = delete;
    InlineFunction& operator=(const InlineFunction&) = delete;
    ~InlineFunction() { Reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }

    // Calling an empty one throws, as std::function does.
    R operator()(Args... args) const {
        if (!ops_) throw std::bad_function_call();
        return ops_->call(const_cast<unsigned char*>(buffer_), std::forward<Args>(args)...);
    }

private:
    struct Ops {
        R (*call)(void* storage, Args&&... args);
        void (*move)(void* to, void* from) noexcept;  // leaves `from` destroyed
        void (*destroy)(void* storage) noexcept;
    };

    template <class D>
    static constexpr bool FitsInPlace() {
        return sizeof(D) <= Capacity && alignof(D) <= alignof(std::max_align_t) &&
               std::is_nothrow_move_constructible_v<D>;
    }

    template <class D>
    static D& InPlace(void* s) {
        return *std::launder(reinterpret_cast<D*>(s));
    }
    template <class D>
    static D& Pooled(void* s) {
        return *static_cast<D*>(*reinterpret_cast<void**>(s));
    }

    template <class D>
    static constexpr Ops InPlaceOps{
        [](void* s, Args&&... a) -> R { return InPlace<D>(s)(std::forward<Args>(a)...); },
        [](void* to, void* from) noexcept {
            ::new (to) D(std::move(InPlace<D>(from)));
            InPlace<D>(from).~D();
        },
        [](void* s) noexcept { InPlace<D>(s).~D(); },
    };
    template <class D>
    static constexpr Ops PooledOps{
        [](void* s, Args&&... a) -> R { return Pooled<D>(s)(std::forward<Args>(a)...); },
        [](void* to, void* from) noexcept {
            *reinterpret_cast<void**>(to) = *reinterpret_cast<void**>(from);
        },
        [](void* s) noexcept {
            D* d = &Pooled<D>(s);
            d->~D();
            BlockPool::Free(d, sizeof(D));
        },
    };

    void Take(InlineFunction& o) noexcept {
        if (!o.ops_) return;
        o.ops_->move(buffer_, o.buffer_);
        ops_ = std::exchange(o.ops_, nullptr);
    }
    void Reset() noexcept {
        if (const Ops* ops = std::exchange(ops_, nullptr)) ops->destroy(buffer_);
    }

    alignas(std::max_align_t) unsigned char buffer_[Capacity < sizeof(void*) ? sizeof(void*)
                                                                             : Capacity];
    const Ops* ops_ = nullptr;
};

}  // namespace eng
