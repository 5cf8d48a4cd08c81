// TimeZone: an area of the track that drains the character's evolution rate for as long
// as it is inside.
#pragma once
#include "engine/data/codec.hpp"
#include "game/core/triggerables/triggerable.hpp"

namespace Core::Triggerables {

class TimeZone : public Triggerable {
public:
    TimeZone();
    float DeclinePerSec() const { return declinePerSec; }

    static void Reflect(eng::TypeBuilder<TimeZone>& t) {
        t.Field("declinePerSec", &TimeZone::declinePerSec);
    }

protected:
    void OnPlayerEnter(Player& player) override;
    void OnPlayerStay(Player& player) override;

private:
    float declinePerSec = 0;  // rate units per second of game time
};

}  // namespace Core::Triggerables
