/*
 * Turns the live scene into a flat Level and searches it for routes. ReadLevel measures colliders
 * and components once, sorting what the player can choose from what is merely avoided or cannot be
 * avoided. PlanAll then simulates each combination of choices on that copy, following the
 * evolution rate and the time left for steering, and keeps the best route for each ending. The
 * search does not touch the world, so it depends on the Level alone.
 */
#include "game/bot/plan.hpp"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics.hpp"
#include "game/core/beloved.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/input_controller.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/clock.hpp"
#include "game/core/triggerables/death_collectable.hpp"
#include "game/core/triggerables/gate.hpp"
#include "game/core/triggerables/money_collectable.hpp"
#include "game/core/triggerables/time_zone.hpp"
#include "game/core/wall.hpp"

namespace Game::Route {

// Six bands of 1/6 each: 0.40 / 0.1667 is 2.4, so form 2. A rate of exactly 1 would give 6, which
// the clamp brings back to 5.
int FormOf(float rate) {
    int f = static_cast<int>(std::floor(rate / (1.0f / 6.0f)));
    return std::clamp(f, 0, 5);
}

// Drops the height and keeps the x and z extent. The collider must not be null.
Zone BoundsZone(const eng::Collider* c) {
    eng::Bounds b = c->WorldBounds();
    return {b.Min().x, b.Max().x, b.Min().z, b.Max().z};
}

// Objects that are absent leave the defaults of Level in place, so a partly built scene still
// gives a usable result.
Level ReadLevel(eng::World& world, Core::Player& player) {
    Level L;
    if (auto* lm = world.FindObjectOfType<Core::LevelManager>()) {
        // The range is symmetric about 0: a limit of 2.5 with an offset of 0.5 gives -2 to 2.
        L.xMin = lm->WidthOffset() - lm->XMoveLimit();
        L.xMax = lm->XMoveLimit() - lm->WidthOffset();
    }
    if (auto* c = player.Collider()) L.halfWidth = c->WorldBounds().extents.x;
    // The floor matters because travel times are found by dividing by this speed.
    L.moveSpeed = std::max(0.1f, player.moveSpeed);
    float swipe = 1;
    if (auto* ic = world.FindObjectOfType<Core::InputController>()) swipe = ic->swipeStrength;
    // A held key moves the character sideways at moveSpeed x swipeStrength; a finger can
    // go faster, but a person's swipe does not; 8 units/s is brisk.
    L.lateralSpeed = std::max(0.5f, std::min(L.moveSpeed * std::max(swipe, 0.01f), 8.0f));
    if (auto* b = world.FindObjectOfType<Core::Beloved>())
        L.belovedForm = static_cast<int>(b->EvolutionForm());
    float pz = player.GetTransform().Position().z;

    for (auto* gp : world.FindObjectsOfType<Core::GateParent>()) {
        auto* up = gp->UpGate();
        auto* down = gp->DownGate();
        // A pair is a choice only while both of its gates can still be used.
        if (!up || !down || !up->Active || !down->Active) continue;
        auto* cu = up->Owner().GetComponent<eng::Collider>();
        auto* cd = down->Owner().GetComponent<eng::Collider>();
        if (!cu || !cd) continue;
        Decision d{};
        d.kind = Decision::Gate;
        d.zone[0] = BoundsZone(cu);
        d.zone[1] = BoundsZone(cd);
        // The up gate alone gives the pair's z and decides whether it is already behind the
        // player.
        d.z = d.zone[0].z0;
        if (d.zone[0].z1 < pz) continue;
        d.x[0] = (d.zone[0].x0 + d.zone[0].x1) * 0.5f;
        d.x[1] = (d.zone[1].x0 + d.zone[1].x1) * 0.5f;
        auto sign = [](Core::ClockType t) { return t == Core::ClockType::Up ? 1.0f : -1.0f; };
        d.delta[0] = sign(up->Type()) * up->EvolutionRateChange();
        d.delta[1] = sign(down->Type()) * down->EvolutionRateChange();
        L.decisions.push_back(d);
    }
    for (auto* clock : world.FindObjectsOfType<Core::Triggerables::Clock>()) {
        auto* c = clock->Owner().GetComponent<eng::Collider>();
        if (!c || clock->Owner().DestroyRequested()) continue;
        Decision d{};
        d.kind = Decision::Clock;
        // One collider serves both options, so zone[0] is valid whichever one is chosen.
        d.zone[0] = d.zone[1] = BoundsZone(c);
        if (d.zone[0].z1 < pz) continue;
        d.z = d.zone[0].z0;
        d.x[0] = (d.zone[0].x0 + d.zone[0].x1) * 0.5f;
        d.x[1] = d.x[0];
        d.delta[0] =
            (clock->Type() == Core::ClockType::Up ? 1.0f : -1.0f) * clock->EvolutionRateChange();
        d.delta[1] = 0;
        L.decisions.push_back(d);
    }
    // Needed by PlanAll, which walks the track front to back, and by the bot, which matches
    // choices to decisions by index.
    std::sort(L.decisions.begin(), L.decisions.end(),
              [](const Decision& a, const Decision& b) { return a.z < b.z; });
    for (auto* d : world.FindObjectsOfType<Core::Triggerables::DeathCollectable>())
        if (auto* c = d->Owner().GetComponent<eng::Collider>()) L.deaths.push_back(BoundsZone(c));
    for (auto* w : world.FindObjectsOfType<Core::Wall>())
        if (auto* c = w->Owner().GetComponent<eng::Collider>()) L.walls.push_back(BoundsZone(c));
    for (auto* m : world.FindObjectsOfType<Core::Triggerables::MoneyCollectable>())
        if (auto* c = m->Owner().GetComponent<eng::Collider>()) {
            Zone z = BoundsZone(c);
            // Stored as centre x and near edge z, so the second component is a track position, not
            // a height.
            L.coins.push_back({(z.x0 + z.x1) * 0.5f, z.z0});
        }
    for (auto* tz : world.FindObjectsOfType<Core::Triggerables::TimeZone>()) {
        auto* c = tz->Owner().GetComponent<eng::Collider>();
        if (!c) continue;
        Zone z = BoundsZone(c);
        // Even at the end of its range the character's box must still touch the zone. With a range
        // of -2 to 2 and a half width of 0.3, the zone has to reach from -2.3 to 2.3.
        if (z.x0 <= L.xMin - L.halfWidth && z.x1 >= L.xMax + L.halfWidth) {
            // Spans the track: no way round it. The character is inside while its box
            // overlaps the zone.
            float length = (z.z1 - z.z0) + 2 * L.halfWidth;
            // A zone 4 long with a half width of 0.3 is felt for 4.6 units, or 0.92 s at speed 5;
            // a decline of 0.1 per second then costs 0.092.
            L.forcedDrains.push_back({z.z0, tz->DeclinePerSec() * length / L.moveSpeed});
        } else {
            L.optionalZones.push_back(z);
        }
    }
    return L;
}

// Death overrides the forms. Otherwise equal forms are Love, neighbouring ones NotBad and anything
// further apart Sadness.
BotOutcome OutcomeOf(float finalRate, bool died, int belovedForm) {
    if (died) return BotOutcome::Die;
    int d = std::abs(FormOf(finalRate) - belovedForm);
    return d == 0 ? BotOutcome::Love : d == 1 ? BotOutcome::NotBad : BotOutcome::Sadness;
}

// Tries every combination of choices; for each outcome keeps the most robust route.
std::vector<PlanResult> PlanAll(const Level& L, float rate, float x, float z,
                                std::array<int, 5>* counts) {
    // One slot per BotOutcome value; the slot for Any is not filled.
    std::vector<PlanResult> best(5);
    if (counts) counts->fill(0);
    // The cap bounds the work at 2^20, about a million routes, and keeps the shift below within 32
    // bits. With no decisions there is still one combination, the empty route.
    const size_t n = std::min(L.decisions.size(), MAX_DECISIONS);
    const uint32_t combos = 1u << n;
    // Bit i is the option taken at decision i: mask 5 (binary 101) takes option 1 at decisions 0
    // and 2 and option 0 elsewhere.
    for (uint32_t mask = 0; mask < combos; ++mask) {
        float r = rate;
        bool died = false;
        float px = x, pz = z;
        float lateralCost = 0;
        bool feasible = true;
        float minMargin = 1;
        size_t forced = 0;
        std::vector<int> choice(n);
        for (size_t i = 0; i < n; ++i) {
            const Decision& d = L.decisions[i];
            // Drains in front of this decision are applied first, because the order decides
            // whether the rate touches 0 on the way.
            while (forced < L.forcedDrains.size() && L.forcedDrains[forced].z < d.z) {
                r -= L.forcedDrains[forced++].drain;
                // Death sticks, even if a later gate raises the rate. The walk goes on because a
                // route to Die must be steerable too.
                if (r <= 0) died = true;
            }
            int opt = (mask >> i) & 1u;
            choice[i] = opt;
            float tx = d.x[opt];
            if (d.kind == Decision::Clock && opt == 1) {
                // Position and z stay at the last point steered to, so the whole stretch since
                // then counts as time for the next move.
                tx = px;  // leaving a clock costs nothing unless it is in the way
            } else {
                float need = std::abs(tx - px) / L.lateralSpeed;
                float have = std::max(0.0f, d.z - pz) / L.moveSpeed;
                // Crossing 3 units at 5 per second needs 0.6 s; if the next gate is 2 units ahead
                // at speed 5 there is only 0.4 s, so the route is rejected. The 0.05 s forgives
                // near misses.
                if (need > have + 0.05f) feasible = false;
                lateralCost += std::abs(tx - px);
                px = tx;
                pz = d.z;
            }
            r = std::clamp(r + d.delta[opt], 0.0f, 1.0f);
            if (r <= 0) died = true;
            minMargin = std::min(minMargin, r);
        }
        while (forced < L.forcedDrains.size()) {
            r -= L.forcedDrains[forced++].drain;
            if (r <= 0) died = true;
        }
        BotOutcome o = OutcomeOf(r, died, L.belovedForm);
        // Counted before the feasibility test, so the totals cover combinations that cannot be
        // steered.
        if (counts) ++(*counts)[static_cast<size_t>(o)];
        if (!feasible) continue;
        // Robust: far from the band edges and from 0, little zig-zag.
        float band = 1.0f / 6.0f;
        float inBand = std::fmod(std::max(r, 0.0f), band);
        // Distance to the nearer band edge: a rate of 0.40 lies 0.067 into its band and 0.1 from
        // the top, giving 0.067.
        float edge = std::min(inBand, band - inBand);
        // The edge term reaches at most about 0.83, comparable to the lowest rate on the way; 4
        // units of sideways travel cost just 0.04. Deadly routes are ranked by travel alone.
        float score = (died ? 0 : edge * 10 + minMargin) - lateralCost * 0.01f;
        PlanResult& slot = best[static_cast<size_t>(o)];
        // A tie keeps the earlier mask, so the result does not vary between runs.
        if (!slot.found || score > slot.score) {
            slot.found = true;
            slot.choice = choice;
            slot.outcome = o;
            slot.score = score;
        }
    }
    return best;
}

}  // namespace Game::Route
