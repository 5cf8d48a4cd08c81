/*
 * Applies a gate's effect when the character enters it while Active is set. One inside object is
 * hidden first, then the evolution rate changes, and subscribers of OnPassed are told last.
 */
#include "game/core/triggerables/gate.hpp"

#include <stdexcept>
#include <string>

#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/player.hpp"

namespace Core::Triggerables {

Gate::Gate() = default;

void Gate::OnCreate() { Active = true; }

void Gate::SwitchActive(int index, bool active) {
    if (index < 0 || index >= PairCount())
        throw std::out_of_range("no inside object at index " + std::to_string(index) +
                                " (the gate has " + std::to_string(PairCount()) + ")");
    eng::Ref<eng::SceneObject>& inside = objectsInside.at(static_cast<size_t>(index));
    eng::Need(inside.Get(), "an inside object of the gate").SetActive(active);
}

void Gate::TurnAllInactive() {
    for (auto& inside : objectsInside)
        eng::Need(inside.Get(), "an inside object of the gate").SetActive(false);
}

void Gate::OnPlayerEnter(Player& player) {
    if (!Active) return;
    // The index comes from the parent, so both gates of a pair use the same one. A bad index
    // throws here, before the rate has changed.
    SwitchActive(parent->CurrentPairIndex, false);
    GetWorld().haptics.Play(eng::HapticKind::Medium);
    const bool up = type == ClockType::Up;
    // With the default change of 0.07 and a rate of 0.50, an Up gate asks for 0.57 and any other
    // for 0.43.
    player.SetEvolutionRate(player.EvolutionRate() +
                            (up ? evolutionRateChange : -evolutionRateChange));
    eng::Trace::Emit(
        "gate",
        {{"gate", Name()}, {"type", eng::EnumName(type)}, {"rate", player.EvolutionRate()}});
    player.PlayEffectOnPickUpCollectable(up, GetTransform().Position() + EffectHeightOffset);
    if (OnPassed.HasSubscribers()) OnPassed.Raise();
}

}  // namespace Core::Triggerables
