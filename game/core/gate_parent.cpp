/*
 * Pairs two child gates, shuffles their sides and keeps them in step. Roles are settled first,
 * then positions, then the shared inside object, and passing either gate disables both.
 */
#include "game/core/gate_parent.hpp"

#include <stdexcept>
#include <string>

#include "engine/loop/world.hpp"
#include "game/core/triggerables/gate.hpp"

namespace Core {

using Triggerables::Gate;

void GateParent::OnCreate() {
    gates.clear();
    // Gates are taken in the order the search returns them; those after the second get no role.
    for (Gate* g : Owner().GetComponentsInChildren<Gate>()) gates.emplace_back(g);
    if (gates.size() < 2)
        throw std::runtime_error("a gate pair needs two active gates, found " +
                                 std::to_string(gates.size()));

    // The first gate found decides the roles; the second's own type is not consulted.
    if (gates.at(0)->Type() == ClockType::Up) {
        upGate = gates.at(0);
        downGate = gates.at(1);
    } else {
        upGate = gates.at(1);
        downGate = gates.at(0);
    }

    auto& random = GetWorld().random;
    // Swaps the positions of the two movables about half the time; the gates' roles stay the same.
    if (random.Value() <= 0.5f) SwapGates();

    upGate->OnPassed.Add(this, &GateParent::OnGatePassed);
    downGate->OnPassed.Add(this, &GateParent::OnGatePassed);

    // Everything inside is hidden first, so that just the chosen object shows.
    upGate->TurnAllInactive();
    downGate->TurnAllInactive();

    // The index is drawn from the up gate's count but used on both, so the down gate needs at
    // least as many inside objects.
    CurrentPairIndex = random.Range(0, upGate->PairCount());
    upGate->SwitchActive(CurrentPairIndex, true);
    downGate->SwitchActive(CurrentPairIndex, true);
}

void GateParent::OnDestroy() {
    if (Gate* g = upGate.Get()) g->OnPassed.Remove(this, &GateParent::OnGatePassed);
    if (Gate* g = downGate.Get()) g->OnPassed.Remove(this, &GateParent::OnGatePassed);
}

void GateParent::SwapGates() {
    eng::Transform& a = *movable1;
    eng::Transform& b = *movable2;
    // Kept aside because the next line overwrites it.
    const glm::vec3 first = a.Position();
    a.SetPosition(b.Position());
    b.SetPosition(first);
}

void GateParent::OnGatePassed() {
    downGate->Active = false;
    upGate->Active = false;
}

}  // namespace Core
