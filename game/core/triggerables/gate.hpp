// Gate: one gate of a pair across the track. The first gate of a pair the character runs
// through changes its evolution rate up or down, hides its inside object and, through
// its GateParent, switches the whole pair off.
#pragma once
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/event/event.hpp"
#include "engine/object/ref.hpp"
#include "game/core/game_types_enums.hpp"
#include "game/core/triggerables/triggerable.hpp"

namespace Core {
class GateParent;
}

namespace Core::Triggerables {

class Gate : public Triggerable {
public:
    Gate();

    ClockType Type() const { return type; }
    float EvolutionRateChange() const { return evolutionRateChange; }
    GateParent* Parent() const { return parent.Get(); }
    const std::vector<eng::Ref<eng::SceneObject>>& ObjectsInside() const { return objectsInside; }

    // Whether entering the gate still has an effect.
    bool Active = true;
    eng::Event<> OnPassed;

    // Shows or hides the inside object at `index`; throws std::out_of_range past the end.
    void SwitchActive(int index, bool active);
    void TurnAllInactive();
    int PairCount() const { return static_cast<int>(objectsInside.size()); }

    void OnCreate() override;

    static void Reflect(eng::TypeBuilder<Gate>& t) {
        t.Field("type", &Gate::type)
            .Field("evolutionRateChange", &Gate::evolutionRateChange)
            .Field("objectsInside", &Gate::objectsInside)
            .Field("parent", &Gate::parent);
    }

protected:
    void OnPlayerEnter(Player& player) override;

private:
    ClockType type = ClockType::Up;
    float evolutionRateChange = 0.07f;
    std::vector<eng::Ref<eng::SceneObject>> objectsInside;
    eng::Ref<GateParent> parent;
};

}  // namespace Core::Triggerables
