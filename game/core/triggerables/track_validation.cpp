/*
 * Checks a built scene before play and adds one problem for each fault found, without stopping at
 * the first. ValidateTrack runs three passes over the same build result: gate pairs, then pickups
 * and walls, then finish lines and fireworks. The gate pass looks only at objects that will be
 * active, while the other two check every component the build result lists. Nothing in the scene
 * is changed.
 */
#include "game/core/triggerables/track_validation.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/particles/particles.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/firework_manager.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/triggerables/death_collectable.hpp"
#include "game/core/triggerables/finish_line.hpp"
#include "game/core/triggerables/gate.hpp"
#include "game/core/triggerables/money_collectable.hpp"
#include "game/core/wall.hpp"

namespace Core::Triggerables {

namespace {

// Active flags of a scene that has been built but not yet committed: walk the parents.
bool ActiveInBuild(const eng::SceneObject& o) {
    // Starts at the object itself, so its own flag counts too. One switched-off ancestor is enough
    // to make the whole branch inactive.
    for (const eng::Transform* t = &o.GetTransform(); t; t = t->Parent())
        if (!t->Object().ActiveSelf()) return false;
    return true;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Holds references to the build result and the problem list, so both must outlive it. The passes
// share no other state and could run in any order.
class Checker {
public:
    Checker(const eng::BuildResult& built, eng::Problems& problems)
        : built_(built), problems_(problems) {}

    void Report(const eng::SceneObject& o, const std::string& message) {
        problems_.Add(built_.file, built_.PathOf(o), message);
    }

    // Works in two steps: each active pair collects and checks the active gates at or below it,
    // then every active gate that no pair collected is reported as a stray. A gate under a
    // switched-off pair is inactive itself, so it is never called a stray.
    void GatePairs() {
        std::vector<const Gate*> paired;
        for (GateParent* pair : built_.ComponentsOfType<GateParent>()) {
            if (!ActiveInBuild(pair->Owner())) continue;
            std::vector<const Gate*> gates;
            for (Gate* g : pair->Owner().GetComponentsInChildren<Gate>(true))
                if (ActiveInBuild(g->Owner())) gates.push_back(g);
            // Gates are recorded even when their pair turns out to be faulty, so a pair with three
            // gates gives a count problem but no stray reports.
            paired.insert(paired.end(), gates.begin(), gates.end());
            GatePair(*pair, gates);
        }
        for (Gate* g : built_.ComponentsOfType<Gate>()) {
            if (!ActiveInBuild(g->Owner())) continue;
            if (std::find(paired.begin(), paired.end(), g) == paired.end())
                Report(g->Owner(), "gate " + Quoted(g->Name()) +
                                       " is not inside a gate pair (an object with a GateParent)");
        }
    }

    // Each check reports on its own, so one bad pair can yield several problems. The gates arrive
    // in the order the child search found them, and that order decides the roles below.
    void GatePair(const GateParent& pair, const std::vector<const Gate*>& gates) {
        const std::string name = "gate pair " + Quoted(pair.Name());
        if (!pair.Movable1() || !pair.Movable2())
            Report(pair.Owner(), name + ": movable1 and movable2 must name the two gate carriers");
        if (gates.size() != 2) {
            Report(pair.Owner(),
                   name + " has " + std::to_string(gates.size()) +
                       " active gates among itself and its children; a pair needs exactly two");
        }
        for (const Gate* g : gates) {
            const std::string gname = "gate " + Quoted(g->Name());
            // Position in the hierarchy and the parent reference are separate data. A gate takes
            // its current index from the reference, so the two must agree.
            if (g->Parent() != &pair) {
                std::string named =
                    g->Parent() ? "pair " + Quoted(g->Parent()->Name()) : std::string("no pair");
                Report(g->Owner(), gname + " sits in " + name + " but its parent names " + named);
            }
            if (g->ObjectsInside().empty())
                Report(g->Owner(), gname + " has no inside objects; it needs at least one");
            for (size_t i = 0; i < g->ObjectsInside().size(); ++i)
                if (!g->ObjectsInside()[i])
                    Report(g->Owner(),
                           gname + ": inside object " + std::to_string(i) + " is not set");
        }
        // The comparison needs two gates, and at(1) would throw with fewer. With three or more,
        // the count is already reported and only the first two are compared.
        if (gates.size() < 2) return;
        // The roles as the pair assigns them on creation: the first gate decides.
        const Gate* up = gates.at(0)->Type() == ClockType::Up ? gates.at(0) : gates.at(1);
        // If the first gate is Up it raises and the second lowers; otherwise the second raises,
        // whatever its own type says. Two Up gates therefore still get one role each.
        const Gate* down = up == gates.at(0) ? gates.at(1) : gates.at(0);
        // The pair shares one index. With 3 objects in the raising gate and 2 in the lowering one,
        // index 2 is valid in the first but makes SwitchActive throw in the second. More objects
        // in the lowering gate pass the check.
        if (down->PairCount() < up->PairCount())
            Report(down->Owner(),
                   "gate " + Quoted(down->Name()) + " (the pair's lowering gate) has " +
                       std::to_string(down->PairCount()) + " inside objects, fewer than the " +
                       std::to_string(up->PairCount()) + " of raising gate " + Quoted(up->Name()));
    }

    void Pickups() {
        for (auto* c : built_.ComponentsOfType<MoneyCollectable>())
            if (!c->EffectPrefab())
                Report(c->Owner(),
                       "coin " + Quoted(c->Name()) + ": moneyCollectedEffectPrefab is not set");
        for (auto* c : built_.ComponentsOfType<DeathCollectable>())
            if (!c->EffectPrefab())
                Report(c->Owner(),
                       "deadly pickup " + Quoted(c->Name()) + ": deathEffectPrefab is not set");
        // Wall looks up its collider on its own object when created and needs it at the first
        // contact, so a collider on a child does not count.
        for (auto* w : built_.ComponentsOfType<Wall>())
            if (!w->Owner().GetComponent<eng::BoxCollider>())
                Report(w->Owner(),
                       "wall " + Quoted(w->Name()) + " needs a BoxCollider on the same object");
    }

    // The flag and its animation are needed when the character enters the line, and an unset one
    // would only show up at the end of a run.
    void Finish() {
        for (auto* f : built_.ComponentsOfType<FinishLine>()) {
            if (!f->TargetPosition())
                Report(f->Owner(),
                       "finish line " + Quoted(f->Name()) + ": targetPosition is not set");
            if (!f->Flag())
                Report(f->Owner(), "finish line " + Quoted(f->Name()) + ": flagT is not set");
            if (!f->FlagAnimation())
                Report(f->Owner(), "finish line " + Quoted(f->Name()) + ": flagAnim is not set");
        }
        for (auto* m : built_.ComponentsOfType<FireworkManager>()) {
            if (!m->Confetti())
                Report(m->Owner(), "fireworks " + Quoted(m->Name()) + ": confetti is not set");
            for (size_t i = 0; i < m->Clusters().size(); ++i)
                if (!m->Clusters()[i])
                    Report(m->Owner(), "fireworks " + Quoted(m->Name()) + ": cluster " +
                                           std::to_string(i) + " is not set");
        }
    }

private:
    const eng::BuildResult& built_;
    eng::Problems& problems_;
};

}  // namespace

void ValidateTrack(const eng::BuildResult& built, eng::Problems& problems) {
    Checker check(built, problems);
    check.GatePairs();
    check.Pickups();
    check.Finish();
}

}  // namespace Core::Triggerables
