// Gate pairs: the layout drawn on creation, passing one gate, and the pair switching off.
#include <gtest/gtest.h>

#include <set>

#include "game/core/gate_parent.hpp"
#include "game/core/triggerables/gate.hpp"
#include "tests/game/track_fixture.hpp"

using Core::ClockType;
using Core::GameState;
using Core::GateParent;
using Core::Triggerables::Gate;

namespace {

// Checks pairs of gates that raise or lower the player's evolution rate. A test builds a pair,
// puts the character in the middle of one gate for a single physics step, then reads the rate, the
// game state, the haptics and the trace. The rate starts at 0.25 and a gate moves it by 0.07, kept
// within 0 and 1, and reaching 0 loses the game. Passing one gate clears Active on both, and
// entering the other afterwards changes nothing.
constexpr float PAIR_Z = 10;

class TrackGates : public tracktest::TrackWorld {
protected:
    GateParent* BuildPair() {
        // The z of 10 in this text repeats PAIR_Z. The two must change together, or Through puts
        // the character where no gate stands.
        auto roots =
            Build(R"([{"prefab": "track/gate_pair", "transform": {"position": [0, 0, 10]}}])");
        return roots.empty() ? nullptr : roots.front()->GetComponent<GateParent>();
    }
    // Returns the index of every icon whose own active flag is set, so comparing with a
    // one-element list catches both a wrong icon and a second one.
    static std::vector<int> ShownIcons(const Gate& g) {
        std::vector<int> shown;
        for (int i = 0; i < g.PairCount(); ++i)
            if (g.ObjectsInside().at(static_cast<size_t>(i))->ActiveSelf()) shown.push_back(i);
        return shown;
    }
    // Runs the character through the middle of a gate.
    void Through(Core::Player* p, const Gate& g) {
        MoveTo(p, {g.GetTransform().Position().x, 0, PAIR_Z});
    }
};

TEST_F(TrackGates, EachLevelLoadDrawsTheSidesAndOneIconSharedByBothGates) {
    std::set<float> upSides;
    std::set<int> indices;
    // Fixed seeds make the draws repeatable, so the checks for variety after the loop do not pass
    // or fail by chance.
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        Reset(seed);
        GateParent* pair = BuildPair();
        ASSERT_NE(pair, nullptr);
        Gate* up = pair->UpGate();
        Gate* down = pair->DownGate();
        ASSERT_TRUE(up && down);
        EXPECT_EQ(up->Type(), ClockType::Up);
        EXPECT_EQ(down->Type(), ClockType::Down);
        EXPECT_EQ(ShownIcons(*up), std::vector<int>{pair->CurrentPairIndex}) << "seed " << seed;
        EXPECT_EQ(ShownIcons(*down), std::vector<int>{pair->CurrentPairIndex}) << "seed " << seed;
        const float upX = up->GetTransform().Position().x;
        EXPECT_FLOAT_EQ(down->GetTransform().Position().x, -upX)
            << "the gates trade places, never share one";
        upSides.insert(upX);
        indices.insert(pair->CurrentPairIndex);
    }
    // The floats are compared exactly: the raising gate must stand at precisely -1.5 or 1.5, and
    // both must turn up among the 24 seeds.
    EXPECT_EQ(upSides, (std::set<float>{-1.5f, 1.5f})) << "the raising gate stands on either side";
    EXPECT_GT(indices.size(), 1u) << "the icon index is drawn, not fixed";
}

TEST_F(TrackGates, PassingOneGateSpendsThePair) {
    GateParent* pair = BuildPair();
    Core::Player* p = SpawnPlayer();
    ASSERT_TRUE(pair && p);
    Gate& up = *pair->UpGate();
    Gate& down = *pair->DownGate();
    const int index = pair->CurrentPairIndex;
    eng::TraceCapture trace;

    Through(p, up);
    EXPECT_FLOAT_EQ(p->EvolutionRate(), 0.25f + 0.07f);
    EXPECT_FALSE(up.ObjectsInside().at(index)->ActiveSelf()) << "the passed gate hides its icon";
    EXPECT_TRUE(down.ObjectsInside().at(index)->ActiveSelf())
        << "the other gate keeps showing its own";
    EXPECT_FALSE(up.Active);
    EXPECT_FALSE(down.Active);
    EXPECT_EQ(Haptics(), std::vector<eng::HapticKind>{eng::HapticKind::Medium});
    auto gates = trace.Of("gate");
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0]["type"], "Up");
    EXPECT_FLOAT_EQ(gates[0]["rate"].get<float>(), 0.32f);

    // Out of the pair, then into the other gate: nothing more happens.
    MoveTo(p, {0, 0, PAIR_Z - 5});
    // Stepping out first makes this a fresh entry, so the unchanged rate is not merely the result
    // of a contact that went on.
    Through(p, down);
    EXPECT_FLOAT_EQ(p->EvolutionRate(), 0.32f);
    EXPECT_EQ(trace.Of("gate").size(), 1u);
    EXPECT_TRUE(down.ObjectsInside().at(index)->ActiveSelf());
}

TEST_F(TrackGates, OnlyTheFirstGateReportedInOneStepApplies) {
    GateParent* pair = BuildPair();
    Core::Player* p = SpawnPlayer(5);  // wide enough to touch both gates at once
    ASSERT_TRUE(pair && p);
    eng::TraceCapture trace;
    MoveTo(p, {0, 0, PAIR_Z});
    auto gates = trace.Of("gate");
    ASSERT_EQ(gates.size(), 1u);
    // Which gate is reported first is left open, so the expected rate follows from the traced
    // type: 0.25 + 0.07 = 0.32 or 0.25 - 0.07 = 0.18.
    const float expected = gates[0]["type"] == "Up" ? 0.32f : 0.18f;
    EXPECT_FLOAT_EQ(p->EvolutionRate(), expected);
    EXPECT_FALSE(pair->UpGate()->Active);
    EXPECT_FALSE(pair->DownGate()->Active);
    EXPECT_EQ(HapticCount(eng::HapticKind::Medium), 1);
    Steps(3);
    EXPECT_EQ(trace.Of("gate").size(), 1u) << "staying inside changes nothing";
}

TEST_F(TrackGates, GateEffectsFollowTheRateChangeEvenAtTheLimits) {
    struct Case {
        const char* name;
        bool upGate;
        float startRate;
        float rate;
        GameState state;
        const char* effect;
    };
    // The second rate is the result after clamping: 1.0 + 0.07 stays 1.0, and 0.03 - 0.07 becomes
    // 0. Both ways of reaching 0 must lose, whether the subtraction lands on it or goes past.
    const Case cases[] = {
        {"up gate", true, 0.25f, 0.32f, GameState::Start, "PositivePickupEffect"},
        {"up gate at the top", true, 1.0f, 1.0f, GameState::Start, "PositivePickupEffect"},
        {"down gate", false, 0.25f, 0.18f, GameState::Start, "NegativePickupEffect"},
        {"down gate to exactly zero", false, 0.07f, 0.0f, GameState::Lose, "NegativePickupEffect"},
        {"down gate past zero", false, 0.03f, 0.0f, GameState::Lose, "NegativePickupEffect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(7);
        GateParent* pair = BuildPair();
        Core::Player* p = SpawnPlayer();
        ASSERT_TRUE(pair && p);
        p->SetEvolutionRate(c.startRate);
        // Shows that setting the start rate left the state alone, so a Lose further down comes
        // from the gate.
        ASSERT_EQ(State(), GameState::Start);
        Gate& gate = c.upGate ? *pair->UpGate() : *pair->DownGate();
        Through(p, gate);
        EXPECT_FLOAT_EQ(p->EvolutionRate(), c.rate);
        EXPECT_EQ(State(), c.state);
        auto effects = Named(c.effect);
        ASSERT_EQ(effects.size(), 1u) << "the pickup effect plays even when the gate killed";
        const glm::vec3 at = effects[0]->GetTransform().Position();
        const glm::vec3 expected = gate.GetTransform().Position() + glm::vec3(0, 2, 0);
        EXPECT_NEAR(glm::distance(at, expected), 0, 1e-4);
        // Looks at the first impulse alone, since a gate that kills may be followed by the impulse
        // of the death.
        EXPECT_EQ(Haptics().front(), eng::HapticKind::Medium);
        EXPECT_FALSE(pair->UpGate()->Active || pair->DownGate()->Active) << "the pair is spent";
    }
}

TEST_F(TrackGates, TheFirstGateFoundDecidesTheRoles) {
    // Both gates lower the rate: the second one found serves as the raising gate.
    auto roots = Build(R"([{
        "name": "Pair", "id": "pair",
        "components": {"GateParent": {"movable1": "#a", "movable2": "#b"}},
        "children": [
            {"name": "A", "id": "a", "components": {"Gate": {"type": "Down", "objectsInside": ["#a/I"], "parent": "#pair"}},
             "children": [{"name": "I"}]},
            {"name": "B", "id": "b", "components": {"Gate": {"type": "Down", "objectsInside": ["#b/I"], "parent": "#pair"}},
             "children": [{"name": "I"}]}
        ]}])");
    ASSERT_EQ(roots.size(), 1u);
    auto* pair = roots.front()->GetComponent<GateParent>();
    auto children = roots.front()->GetTransform().Children();
    // The children stand in the order of the JSON, so index 0 is A, which movable1 names. A lowers
    // the rate and takes the lowering role, which leaves the raising role to B whatever its type.
    EXPECT_EQ(pair->UpGate(), children.at(1)->Object().GetComponent<Gate>());
    EXPECT_EQ(pair->DownGate(), children.at(0)->Object().GetComponent<Gate>());
    // Taking the raising role does not rewrite the gate's own type.
    EXPECT_EQ(pair->UpGate()->Type(), ClockType::Down);
}

}  // namespace
