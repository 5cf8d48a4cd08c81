#include "game/core/triggerables/time_zone.hpp"

#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "game/core/player.hpp"

namespace Core::Triggerables {

TimeZone::TimeZone() = default;

// Entering changes nothing; the drain starts with the first step inside.
void TimeZone::OnPlayerEnter(Player& player) {
    eng::Trace::Emit(
        "timezone",
        {{"zone", Name()}, {"declinePerSec", declinePerSec}, {"rate", player.EvolutionRate()}});
}

// Called once per physics step, where the frame time is the fixed step.
void TimeZone::OnPlayerStay(Player& player) {
    player.SetEvolutionRate(player.EvolutionRate() - declinePerSec * eng::GameTime::Delta());
}

}  // namespace Core::Triggerables
