#include "engine/object/type_card.hpp"

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace eng {

TypeCard::TypeCard() {
    for (auto& a : answers_) a.store(UNKNOWN, std::memory_order_relaxed);
}

TypeCard& TypeCard::For(const std::type_info& type) {
    // A level adds thousands of components of a few types in a row: the last card asked
    // for on this thread is kept, so the shared table is rarely locked.
    thread_local const std::type_info* lastType = nullptr;
    thread_local TypeCard* lastCard = nullptr;
    if (lastType == &type) return *lastCard;
    static std::mutex mutex;
    static std::unordered_map<std::type_index, std::unique_ptr<TypeCard>> cards;
    std::lock_guard<std::mutex> lock(mutex);
    auto& card = cards[std::type_index(type)];
    if (!card) card.reset(new TypeCard());
    lastType = &type;
    lastCard = card.get();
    return *card;
}

}  // namespace eng
