// Clock: a single pickup that raises (Up) or lowers (Down) the character's evolution
// rate once, then disappears.
#pragma once
#include "engine/data/codec.hpp"
#include "game/core/game_types_enums.hpp"
#include "game/core/triggerables/triggerable.hpp"

namespace Core::Triggerables {

class Clock : public Triggerable {
public:
    Clock();
    ClockType Type() const { return type; }
    float EvolutionRateChange() const { return evolutionRateChange; }

    static void Reflect(eng::TypeBuilder<Clock>& t) {
        t.Field("type", &Clock::type).Field("evolutionRateChange", &Clock::evolutionRateChange);
    }

protected:
    void OnPlayerEnter(Player& player) override;

private:
    ClockType type = ClockType::Up;
    float evolutionRateChange = 0.07f;
};

}  // namespace Core::Triggerables
