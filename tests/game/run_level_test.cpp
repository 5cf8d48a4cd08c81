/*
 * Plays the first level from boot to about nine seconds with scripted touches, and checks when the
 * states change, how far the character steers and how fast it runs. The state times come from a
 * subscriber, the positions from a loop over the frames, and the distances from the trace lines
 * the player writes. The subscriber has to be added after boot, when the game manager exists, and
 * before the first frame.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "engine/input/input.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "game/boot.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"

using Core::GameState;

// The first level, played from its start by a script that taps after 5 s and swipes.
TEST(RunLevel, ScriptedStartRunsAndSteersDownTheFirstLevel) {
    eng::TraceCapture trace;
    eng::World world;
    world.Get<eng::PlatformInfo>().touchInterface = true;
    std::ifstream in(std::string(ERADASH_FIXTURES) + "/run/tap_and_swipe.json");
    std::stringstream script;
    script << in.rdbuf();
    eng::Problems problems;
    ASSERT_TRUE(world.Get<eng::InputScript>().Load(script.str(), "tap_and_swipe.json", problems))
        << problems.Report();
    auto boot = Game::Boot(world, "Level 1");
    ASSERT_TRUE(boot.ok) << boot.error;

    // Both stay empty if the state never comes, which the assertions after the loop report.
    std::optional<double> waitingAt, playingAt;
    Core::GameManager::Instance()->OnStateChanged.Add([&](GameState s) {
        if (s == GameState::Waiting) waitingAt = world.time.time;
        if (s == GameState::Playing) playingAt = world.time.time;
    });
    world.Frame(1.0f / 60);
    const double firstFrame = world.time.time;
    auto* player = world.FindObjectOfType<Core::Player>();
    auto* level = world.FindObjectOfType<Core::LevelManager>();
    ASSERT_TRUE(player && level);
    const float bound = level->XMoveLimit() - level->WidthOffset();

    float minX = 0, maxX = 0;
    while (world.time.time < 9.0) {
        world.Frame(1.0f / 60);
        const float x = player->GetTransform().Position().x;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        // Sampling ends once play is over, so later movement cannot widen the range.
        if (playingAt && Core::GameManager::Instance()->State() != GameState::Playing) break;
    }

    ASSERT_TRUE(waitingAt);
    // The tolerance is one and a half frames, 0.025 s, since a change can only land on a frame.
    EXPECT_NEAR(*waitingAt - firstFrame, 4.81, 1.5 / 60);
    ASSERT_TRUE(playingAt) << "the tap starts the level";
    EXPECT_NEAR(*playingAt, 5.0, 1.5 / 60);
    EXPECT_LT(minX, -0.5f) << "the swipes steer both ways";
    EXPECT_GT(maxX, 0.5f);
    EXPECT_GE(minX, -bound);
    EXPECT_LE(maxX, bound);

    auto lines = trace.Of("player");
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 1; i < lines.size(); ++i) {
        // Neighbouring lines are a second apart, so the difference in distance should equal
        // moveSpeed.
        const float run = lines[i]["distance"].get<float>() - lines[i - 1]["distance"].get<float>();
        EXPECT_NEAR(run, player->moveSpeed, 0.01f) << "a second of running, line " << i;
        EXPECT_NEAR(lines[i]["z"].get<float>(), lines[i]["distance"].get<float>(), 0.01f)
            << "straight down z";
    }
}
