/*
 * Applies a one-time rate change with its effect and haptics, and destroys the pickup last, since
 * the steps before still read its name, type and position.
 */
#include "game/core/triggerables/clock.hpp"

#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "game/core/player.hpp"

namespace Core::Triggerables {

Clock::Clock() = default;

void Clock::OnPlayerEnter(Player& player) {
    const bool up = type == ClockType::Up;
    // The sum is clamped: with the default 0.07, Up at 0.95 gives 1.
    player.SetEvolutionRate(player.EvolutionRate() +
                            (up ? evolutionRateChange : -evolutionRateChange));
    eng::Trace::Emit(
        "clock",
        {{"clock", Name()}, {"type", eng::EnumName(type)}, {"rate", player.EvolutionRate()}});
    player.PlayEffectOnPickUpCollectable(up, GetTransform().Position() + EffectHeightOffset);
    GetWorld().haptics.Play(eng::HapticKind::Light);
    GetWorld().Destroy(&Owner());
}

}  // namespace Core::Triggerables
