/*
 * Works out which forms a character can be in, alive, at the end of a level, and turns that into a
 * scene check. It reads the build result, not a running world: active gates, clocks and time zones
 * that span the track become steps sorted by z, and a set of reachable rates is carried through
 * them from the starting rate. The validator runs this search when a build has exactly one active
 * partner and one active player, and adds a problem when the partner's form is not among the
 * results.
 */
#include "game/tools/reachability.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "engine/data/builder.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/bot/plan.hpp"
#include "game/core/beloved.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/clock.hpp"
#include "game/core/triggerables/gate.hpp"
#include "game/core/triggerables/time_zone.hpp"

namespace Game {

namespace {

// An object whose own flag is on may still sit under a switched-off parent, so the whole chain up
// to the root has to be on.
bool ActiveInBuild(const eng::SceneObject& o) {
    for (const eng::Transform* t = &o.GetTransform(); t; t = t->Parent())
        if (!t->Object().ActiveSelf()) return false;
    return true;
}

template <class T>
std::vector<T*> Active(const eng::BuildResult& built) {
    std::vector<T*> out;
    for (T* c : built.ComponentsOfType<T>())
        if (ActiveInBuild(c->Owner())) out.push_back(c);
    return out;
}

// One step along the track: a choice between rate changes (one of them may be 0: a
// clock left alone), or a drain that every route takes.
struct Step {
    // The sort key: the object's own z for gate pairs and clocks, the near edge for a zone.
    float z;
    std::vector<float> options;
};

// Up keeps the sign, anything else turns it: 0.2 becomes +0.2 for Up and -0.2 otherwise.
float Signed(Core::ClockType type, float change) {
    return type == Core::ClockType::Up ? change : -change;
}

}  // namespace

std::vector<int> ReachableForms(const eng::BuildResult& built) {
    auto players = Active<Core::Player>(built);
    if (players.size() != 1) return {};  // reported by the run's own checks
    const Core::Player& player = *players.front();
    std::vector<Step> steps;
    for (auto* pair : Active<Core::GateParent>(built)) {
        std::vector<float> options;
        for (auto* g : pair->Owner().GetComponentsInChildren<Core::Triggerables::Gate>(true))
            if (ActiveInBuild(g->Owner()))
                options.push_back(Signed(g->Type(), g->EvolutionRateChange()));
        // No 0 is added here, unlike for clocks: every route is taken to pass through one of a
        // pair's active gates.
        if (!options.empty())
            steps.push_back({pair->GetTransform().Position().z, std::move(options)});
    }
    for (auto* clock : Active<Core::Triggerables::Clock>(built))
        steps.push_back({clock->GetTransform().Position().z,
                         {Signed(clock->Type(), clock->EvolutionRateChange()), 0.0f}});

    // Zones as wide as the steering range cannot be gone round.
    float xLimit = 0;
    for (auto* lm : Active<Core::LevelManager>(built))
        if (auto* box = lm->trackCollider.Get()) {
            eng::Bounds b = box->WorldBounds();
            // The largest x the steering reaches: centre 0, extent 3 and offset 0.5 give 2.5.
            // Without a track collider it stays 0.
            xLimit = b.center.x + b.extents.x - lm->widthOffset;
        }
    float halfWidth = 0.3f, depth = 0.6f;
    if (auto* c = player.Owner().GetComponent<eng::Collider>()) {
        eng::Bounds b = c->WorldBounds();
        halfWidth = b.extents.x;
        depth = 2 * b.extents.z;
    }
    const float speed = std::max(0.1f, player.moveSpeed);
    for (auto* zone : Active<Core::Triggerables::TimeZone>(built)) {
        auto* c = zone->Owner().GetComponent<eng::Collider>();
        if (!c) continue;
        eng::Bounds b = c->WorldBounds();
        // With a limit of 2.5 and a half width of 0.3, a zone must cover -2.8 to 2.8; a narrower
        // one can be passed and is left out.
        if (b.Min().x > -xLimit - halfWidth || b.Max().x < xLimit + halfWidth) continue;
        // The character is inside from its front edge entering until its back edge leaves: zone 4
        // deep, body 0.6, speed 5 give 0.92 s.
        float seconds = (2 * b.extents.z + depth) / speed;
        steps.push_back({b.Min().z, {-zone->DeclinePerSec() * seconds}});
    }
    // Order changes the result because rates stop at 1: from 0.9, +0.3 then -0.2 ends at 0.8, the
    // other way round at 1.0.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.z < b.z; });

    // The rates reachable so far, alive; close rates merge (a ten-thousandth apart), which
    // keeps the set small however many choices the level holds.
    auto key = [](float r) { return static_cast<long>(std::lround(r * 1e4f)); };
    std::set<long> rates = {key(std::clamp(player.startingEvolutionRate, 0.0f, 1.0f))};
    if (*rates.begin() <= 0) return {};
    for (const Step& s : steps) {
        std::set<long> next;
        for (long k : rates)
            for (float d : s.options) {
                // Key 5000 with options 0.2 and 0 gives 7000 and 5000. A rate that falls to 0 is
                // death and is dropped, so later steps cannot revive it.
                float r = std::clamp(static_cast<float>(k) * 1e-4f + d, 0.0f, 1.0f);
                if (r > 0) next.insert(key(r));
            }
        rates.swap(next);
        if (rates.empty()) break;
    }
    std::set<int> forms;
    for (long k : rates) forms.insert(Route::FormOf(static_cast<float>(k) * 1e-4f));
    return {forms.begin(), forms.end()};
}

void AddReachabilityValidator(eng::World& world) {
    world.Scenes().AddValidator([](const eng::BuildResult& built, eng::Problems& problems) {
        auto beloveds = Active<Core::Beloved>(built);
        // With no single player ReachableForms returns an empty list, which would read as death
        // below; such levels are left out here.
        if (beloveds.size() != 1 || Active<Core::Player>(built).size() != 1) return;
        static const char* names[] = {"Ape",    "CroMagnon", "Classical",
                                      "Knight", "Gentleman", "Hipster"};
        int want = static_cast<int>(beloveds.front()->EvolutionForm());
        std::vector<int> forms = ReachableForms(built);
        if (std::find(forms.begin(), forms.end(), want) != forms.end()) return;
        std::string reached;
        for (int f : forms) reached += std::string(reached.empty() ? "" : ", ") + names[f];
        problems.Add(built.file, built.PathOf(beloveds.front()->Owner()),
                     std::string("the partner's form ") + names[std::clamp(want, 0, 5)] +
                         " cannot be reached: the level's gates, clocks and time zones lead only "
                         "to " +
                         (reached.empty() ? std::string("death") : reached));
    });
}

}  // namespace Game
