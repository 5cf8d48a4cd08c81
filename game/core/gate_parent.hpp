// GateParent: owns one pair of gates. On creation it places the pair's raising gate on a
// random side of the track, picks the inside object both gates show, and once either gate
// has been passed it switches both off.
#pragma once
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace Core {

namespace Triggerables {
class Gate;
}

class GateParent : public eng::Component {
public:
    // Which inside object both gates show.
    int CurrentPairIndex = 0;

    Triggerables::Gate* UpGate() const { return upGate.Get(); }
    Triggerables::Gate* DownGate() const { return downGate.Get(); }
    eng::Transform* Movable1() const { return movable1.Get(); }
    eng::Transform* Movable2() const { return movable2.Get(); }

    void OnCreate() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<GateParent>& t) {
        t.Field("movable1", &GateParent::movable1).Field("movable2", &GateParent::movable2);
    }

private:
    void SwapGates();
    void OnGatePassed();

    eng::Ref<eng::Transform> movable1;
    eng::Ref<eng::Transform> movable2;
    std::vector<eng::Ref<Triggerables::Gate>> gates;
    eng::Ref<Triggerables::Gate> upGate;
    eng::Ref<Triggerables::Gate> downGate;
};

}  // namespace Core
