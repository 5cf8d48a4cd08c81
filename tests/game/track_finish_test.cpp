// The finish line and the celebration: fireworks on the kiss, confetti on a win.
#include <gtest/gtest.h>

#include "engine/anim/animator.hpp"
#include "engine/particles/particles.hpp"
#include "game/core/firework_manager.hpp"
#include "game/core/triggerables/finish_line.hpp"
#include "tests/game/track_fixture.hpp"

using Core::GameState;

namespace {

// Checks the end of a run: touching the finish line changes the game state and brings its flag to
// rest, a kiss starts the fireworks and a win plays the confetti. Two fixtures extend the shared
// track world. The first adds nothing, and its test moves the player into the line. The second
// builds the fireworks and a player, then its tests raise the kiss event or set the state
// directly, so they need no finish line.
class TrackFinish : public tracktest::TrackWorld {};

TEST_F(TrackFinish, EnteringSetsFinishInAnyStateAndRestsTheFlag) {
    for (GameState before : {GameState::Start, GameState::Waiting, GameState::Lose}) {
        SCOPED_TRACE(eng::EnumName(before));
        Reset(2);
        auto roots =
            Build(R"([{"prefab": "track/finish_line", "transform": {"position": [0, 0, 30]}}])");
        Core::Player* p = SpawnPlayer();
        ASSERT_TRUE(!roots.empty() && p);
        auto* finish = roots.front()->GetComponent<Core::Triggerables::FinishLine>();
        ASSERT_NE(finish, nullptr);
        eng::Transform& flag = *finish->Flag();
        flag.SetLocalEulerAngles({0, 0, 30});
        ASSERT_TRUE(finish->FlagAnimation()->IsPlaying()) << "the flag waves until the finish";
        // Reset leaves the manager in Start, so the state under test is set last, just before the
        // contact.
        Core::GameManager::Instance()->SetState(before);

        eng::TraceCapture trace;
        MoveTo(p, {0, 0, 30});
        EXPECT_EQ(State(), GameState::Finish);
        EXPECT_FALSE(finish->FlagAnimation()->IsPlaying());
        EXPECT_EQ(trace.Of("finish").size(), 1u);
        Seconds(0.2f);
        // The dot product with the identity quaternion is the cosine of half the angle left: 30
        // degrees give cos 15 = 0.966, already above 0.9, and 0.99999 is reached with about half a
        // degree to go. The absolute value is needed because a quaternion and its negative are the
        // same rotation.
        EXPECT_GT(std::abs(glm::dot(flag.LocalRotation(), glm::quat(1, 0, 0, 0))), 0.9f);
        EXPECT_LT(std::abs(glm::dot(flag.LocalRotation(), glm::quat(1, 0, 0, 0))), 0.99999f)
            << "still turning";
        Seconds(0.3f);
        EXPECT_NEAR(std::abs(glm::dot(flag.LocalRotation(), glm::quat(1, 0, 0, 0))), 1, 1e-5)
            << "at rest after 0.45 s";
    }
}

class TrackFireworks : public tracktest::TrackWorld {
protected:
    // The base call creates the world that Build needs, so it comes first. A failed assertion here
    // keeps the test body from running, so the tests can use both pointers unchecked. The world
    // owns the objects behind them.
    void SetUp() override {
        TrackWorld::SetUp();
        auto roots = Build(R"([{"prefab": "effects/fireworks"}])");
        player = SpawnPlayer();
        ASSERT_TRUE(!roots.empty() && player);
        fireworks = roots.front()->GetComponent<Core::FireworkManager>();
        ASSERT_NE(fireworks, nullptr);
    }
    bool Shown(size_t i) const { return fireworks->Clusters().at(i)->Owner().ActiveSelf(); }

    Core::Player* player = nullptr;
    Core::FireworkManager* fireworks = nullptr;
};

TEST_F(TrackFireworks, TheFirstKissFiresEveryClusterInTurnAndASecondKissNothing) {
    const auto& clusters = fireworks->Clusters();
    ASSERT_EQ(clusters.size(), 4u);
    for (size_t i = 0; i < clusters.size(); ++i)
        EXPECT_FALSE(Shown(i)) << "cluster " << i << " waits for the kiss";

    // Small frames, so that each wait ends within a frame of its time.
    const float frame = 0.005f;
    eng::TraceCapture trace;
    player->OnStartKissing.Raise();
    // No frame has run since the event, so the first cluster must start inside Raise itself.
    EXPECT_TRUE(Shown(0));
    EXPECT_TRUE(clusters[0]->IsPlaying());
    EXPECT_FALSE(Shown(1));
    world->Step(2, frame);
    auto fired = trace.Of("fireworks");
    ASSERT_EQ(fired.size(), 4u);
    for (size_t i = 0; i < fired.size(); ++i) {
        // A wait ends on a frame and may overrun by up to one, and the overruns add up, so the
        // tolerance grows with the index. The third cluster is due at 0.9 s, give or take 2.5
        // frames or 0.0125 s.
        const double since = fired[i]["t"].get<double>() - fired[0]["t"].get<double>();
        EXPECT_NEAR(since, 0.45 * static_cast<double>(i), (static_cast<double>(i) + 0.5) * frame)
            << "cluster " << i;
        EXPECT_EQ(fired[i]["cluster"], i);
        EXPECT_TRUE(Shown(i));
    }
    // Each cluster is an effect line too, named and placed as in the level.
    auto effects = trace.Of("effect");
    ASSERT_EQ(effects.size(), 4u);
    for (size_t i = 0; i < effects.size(); ++i) {
        EXPECT_EQ(effects[i]["kind"], "firework");
        EXPECT_EQ(effects[i]["prefab"], clusters[i]->Owner().Name());
        EXPECT_FLOAT_EQ(effects[i]["z"].get<float>(), clusters[i]->GetTransform().Position().z);
    }
    EXPECT_FALSE(fireworks->Firing());

    player->OnStartKissing.Raise();
    // Longer than the 1.35 s from the first cluster to the fourth, so a second round would show in
    // the trace.
    Seconds(2);
    EXPECT_EQ(trace.Of("fireworks").size(), 4u) << "the fireworks go off once per level";
    EXPECT_EQ(trace.Of("confetti").size(), 0u) << "a kiss alone brings no confetti";
}

TEST_F(TrackFireworks, ConfettiIsShownFromTheStartAndPlaysOnlyOnAWin) {
    eng::ParticleSystem& confetti = *fireworks->Confetti();
    EXPECT_TRUE(confetti.Owner().ActiveSelf());
    EXPECT_FALSE(confetti.IsPlaying());
    eng::TraceCapture trace;
    auto* gm = Core::GameManager::Instance();
    for (GameState s :
         {GameState::Waiting, GameState::Playing, GameState::Finish, GameState::Lose}) {
        gm->SetState(s);
        EXPECT_FALSE(confetti.IsPlaying()) << eng::EnumName(s);
    }
    gm->SetState(GameState::Win);
    EXPECT_TRUE(confetti.IsPlaying());
    EXPECT_EQ(trace.Of("confetti").size(), 1u);
    EXPECT_EQ(trace.Of("fireworks").size(), 0u) << "a win without a kiss has no fireworks";
}

TEST_F(TrackFireworks, NoClustersMeansTheRoutineEndsAtOnce) {
    auto roots = Build(
        R"([{"name": "Bare", "components": {"FireworkManager": {"clusters": [], "confetti": "#c"}},
                            "children": [{"prefab": "effects/confetti", "id": "c"}]}])");
    ASSERT_EQ(roots.size(), 1u);
    auto* bare = roots.front()->GetComponent<Core::FireworkManager>();
    world->Destroy(&fireworks->Owner());  // the bare manager alone listens to the kiss
    // Lets the destruction go through before the kiss. The fixture's fireworks pointer must not be
    // used from here on.
    Steps(1);
    eng::LogCapture log;
    eng::TraceCapture trace;
    player->OnStartKissing.Raise();
    EXPECT_FALSE(bare->Firing());
    Steps(2);
    EXPECT_FALSE(log.Contains(eng::LogLevel::Error, "Bare"));
    EXPECT_TRUE(trace.Of("fireworks").empty());
}

}  // namespace
