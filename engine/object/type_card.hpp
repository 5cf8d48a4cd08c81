// Type cards: what the engine has learnt about one concrete component type. Finding a
// component by type (GetComponent<T>, the world's finds and lists) asks "is this
// component a T?" many times a frame, and a dynamic_cast answers it by walking the
// class hierarchy and comparing type names. A card keeps each answer once it is known:
// every concrete type gets one card (made on its first AddComponent), every asked-for
// type T a small number (TypeSlot), and the card holds, per number, "not a T" or
// where the T is inside the component. Later questions are one load and a compare.
//
// The answers are what dynamic_cast said, so a type derived from T is a T, exactly as
// before. Cards are shared by every world and thread: an answer is written atomically,
// and two threads that work out the same answer write the same value.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <typeinfo>

namespace eng {

class Component;

// Families of numbered types: each counts from 0 on its own.
struct ComponentTypes;
struct ServiceTypes;

namespace detail {
template <class Family>
int NextTypeSlot() {
    static std::atomic<int> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

// A small number for T within its family, the same for the whole run (given on first
// use): an index into flat tables instead of a hash of the type.
template <class Family, class T>
int TypeSlot() {
    static const int slot = detail::NextTypeSlot<Family>();
    return slot;
}

class TypeCard {
public:
    // Types asked about beyond this many are answered by dynamic_cast every time.
    static constexpr int SLOTS = 512;
    static constexpr int64_t UNKNOWN = INT64_MIN;
    static constexpr int64_t NOT_THIS = INT64_MIN + 1;

    // The card of the concrete type `type` (made on first use; the cards live as long as
    // the process).
    static TypeCard& For(const std::type_info& type);

    // The byte offset from the Component to its T, NOT_THIS, or UNKNOWN.
    int64_t Answer(int slot) const { return answers_[slot].load(std::memory_order_relaxed); }
    void Learn(int slot, int64_t answer) {
        answers_[slot].store(answer, std::memory_order_relaxed);
    }

private:
    TypeCard();
    std::array<std::atomic<int64_t>, SLOTS> answers_;
};

// dynamic_cast<T*>(c) for components, answered from c's card once it has been asked.
template <class T>
T* ComponentAs(Component* c);
template <class T>
const T* ComponentAs(const Component* c) {
    return ComponentAs<T>(const_cast<Component*>(c));
}

}  // namespace eng
