// Every shipped level loads cleanly, and the bot can reach every ending on it.
#include <gtest/gtest.h>

#include <string>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"
#include "game/tools/validate.hpp"

namespace {

std::vector<std::string> ShippedScenes() {
    eng::World world;
    auto boot = Game::Boot(world);
    std::vector<std::string> names;
    for (int i = 0; i < world.Scenes().SceneCount(); ++i)
        names.push_back(eng::SceneManager::NameFromPath(world.Scenes().ScenePathAt(i)));
    return names;
}

struct BotRun {
    std::string outcome;
    int coins = 0;
};

BotRun PlayOnce(const std::string& scene, Game::BotOutcome aim, bool touch, uint32_t seed) {
    eng::WorldConfig config;
    config.seeded = true;
    config.seed = seed;
    eng::World world(config);
    world.Get<eng::PlatformInfo>().touchInterface = touch;
    auto boot = Game::Boot(world, scene);
    EXPECT_TRUE(boot.ok) << boot.error;
    Game::BotOptions options;
    options.levels = 1;
    options.outcome = aim;
    options.touch = touch;
    options.printSummary = false;
    auto& bot = world.Get<Game::Bot>();
    bot.Start(options);
    for (int frame = 0; frame < 60 * 180 && !bot.Done(); ++frame) world.Frame(1.0f / 60.0f);
    BotRun run;
    if (!bot.Results().empty()) {
        run.outcome = bot.Results().front().outcome;
        run.coins = bot.Results().front().coins;
    }
    return run;
}

}  // namespace

TEST(Content, BuiltInContentValidates) {
    Game::ValidationReport report = Game::ValidateContent("");
    EXPECT_TRUE(report.problems.Empty()) << report.problems.Report();
    EXPECT_GE(report.scenes, 3);
}

TEST(Content, BotReachesEveryEndingOnEveryLevel) {
    eng::LogCapture quiet;
    auto scenes = ShippedScenes();
    ASSERT_GE(scenes.size(), 3u);
    bool diedSomewhere = false;
    uint32_t seed = 7;
    for (const auto& scene : scenes) {
        for (auto [aim, name] : {std::pair{Game::BotOutcome::Love, "love"},
                                 std::pair{Game::BotOutcome::NotBad, "notbad"},
                                 std::pair{Game::BotOutcome::Sadness, "sadness"}}) {
            BotRun run = PlayOnce(scene, aim, /*touch=*/true, ++seed);
            EXPECT_EQ(run.outcome, name) << scene;
        }
        if (PlayOnce(scene, Game::BotOutcome::Die, true, ++seed).outcome == "die")
            diedSomewhere = true;
    }
    EXPECT_TRUE(diedSomewhere);
}

TEST(Content, BotPlaysWithTheKeyboardToo) {
    eng::LogCapture quiet;
    BotRun run = PlayOnce("Level 1", Game::BotOutcome::Love, /*touch=*/false, 99);
    EXPECT_EQ(run.outcome, "love");
    EXPECT_GE(run.coins, 300);
}
