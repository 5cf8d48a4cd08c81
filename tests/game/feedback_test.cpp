// Feedback on the run's events, watched through a whole level with the bot: rate steps
// and coins raise floating texts, the in-run counter follows the balance, passed gates
// and walls sink, and the win counts its reward up to what the balance gained.
#include <gtest/gtest.h>

#include <set>

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/feedback/camera_shake.hpp"
#include "game/feedback/reward_count_up.hpp"
#include "game/feedback/run_coin_counter.hpp"
#include "game/feedback/sink_when_passed.hpp"
#include "tests/game/booted_world.hpp"

namespace {

TEST(RunFeedback, EveryEventOfALevelShowsAndTheWinCountsItsReward) {
    eng::test::BootedWorld booted(5, {540, 960});
    eng::World& world = booted.world;
    ASSERT_TRUE(booted.boot.ok) << booted.boot.error;
    booted.StartBot();

    std::set<std::string> floated;
    int balanceAtFinish = -1, counterMismatches = 0, counterChecks = 0;
    Feedback::RewardCountUp* reward = nullptr;
    int sunkAtFinish = 0, sinkers = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        world.Frame(1 / 60.f);
        auto* gm = Core::GameManager::Instance();
        auto* money = Core::MoneySystem::Instance();
        ASSERT_TRUE(gm && money);
        for (auto* t : world.FindObjectsOfType<eng::Text>())
            if (t->Owner().Name() == "FloatingText") floated.insert(t->text);
        if (auto* counter = world.FindObjectOfType<Feedback::RunCoinCounter>()) {
            ++counterChecks;
            counterMismatches += counter->text->text != std::to_string(money->Money());
        }
        if (gm->State() == Core::GameState::Finish && balanceAtFinish < 0) {
            balanceAtFinish = money->Money();
            for (auto* s : world.FindObjectsOfType<Feedback::SinkWhenPassed>()) {
                ++sinkers;
                sunkAtFinish += s->Sunk();
            }
        }
        if (gm->State() == Core::GameState::Win) {
            reward = world.FindObjectOfType<Feedback::RewardCountUp>();
            // Long enough for the count to end.
            for (int i = 0; i < 120; ++i) world.Frame(1 / 60.f);
            break;
        }
    }
    EXPECT_TRUE(floated.count("+1")) << "no floating +1 for a coin or a rate step up";
    EXPECT_GT(counterChecks, 100);
    EXPECT_EQ(counterMismatches, 0) << "the in-run counter did not follow the balance";
    // Every gate pair and wall on the track lies before the finish line, passed by then.
    EXPECT_GT(sinkers, 4);
    EXPECT_EQ(sunkAtFinish, sinkers) << "passed gates or walls were left standing";
    ASSERT_TRUE(reward) << "the level was not won";
    EXPECT_EQ(reward->Reward(), Core::MoneySystem::Instance()->Money() - balanceAtFinish);
    EXPECT_EQ(reward->Reward(), 300);  // love
    EXPECT_EQ(reward->text->text, "+300");
    EXPECT_TRUE(reward->text->Owner().ActiveInHierarchy());
}

}  // namespace

namespace {

// A shake moves the camera around where the follow puts it and leaves it there: the
// follow itself never sees the offset, so a shaken run ends where an unshaken one does.
TEST(CameraShake, ShakesAroundTheFollowedPositionAndLeavesNoDrift) {
    auto run = [](bool shake) {
        eng::test::BootedWorld booted(3, {540, 960}, "Level 1", /*touch=*/false);
        eng::World& world = booted.world;
        EXPECT_TRUE(booted.boot.ok) << booted.boot.error;
        for (int i = 0; i < 400; ++i) world.Frame(1 / 60.f);
        auto* s = world.FindObjectOfType<Feedback::CameraShake>();
        EXPECT_TRUE(s);
        if (!s) return std::pair{glm::vec3(0), 0.0f};
        if (shake) s->Shake(0.5f, 0.3f);
        float widest = 0;
        glm::vec3 before = s->GetTransform().Position();
        for (int i = 0; i < 10; ++i) {
            world.Frame(1 / 60.f);
            widest = std::max(widest, glm::length(s->GetTransform().Position() - before));
        }
        EXPECT_EQ(s->Shaking(), shake);
        for (int i = 0; i < 60; ++i) world.Frame(1 / 60.f);
        EXPECT_FALSE(s->Shaking());
        return std::pair{s->GetTransform().Position(), widest};
    };
    auto [still, stillMove] = run(false);
    auto [shaken, shakenMove] = run(true);
    EXPECT_LT(stillMove, 0.01f);  // waiting to start: the camera rests
    EXPECT_GT(shakenMove, 0.1f);
    EXPECT_NEAR(glm::distance(still, shaken), 0, 1e-4f);
}

}  // namespace
