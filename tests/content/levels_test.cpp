// Every shipped level loads cleanly, and the bot can reach every ending on it; the season
// as a whole climbs in difficulty and goes through every era and partner.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <string>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"
#include "game/core/beloved.hpp"
#include "game/core/player.hpp"
#include "game/scenery/scenery_look.hpp"
#include "game/tools/report.hpp"
#include "game/tools/validate.hpp"

namespace {

std::vector<std::string> ShippedScenes() {
    eng::LogCapture quiet;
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

// One test per level, so CTest runs the levels side by side.
class EveryLevel : public ::testing::TestWithParam<std::string> {};

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace

TEST(Content, BuiltInContentValidates) {
    Game::ValidationReport report = Game::ValidateContent("");
    EXPECT_TRUE(report.problems.Empty()) << report.problems.Report();
    EXPECT_EQ(report.scenes, 30);
}

TEST_P(EveryLevel, BotReachesLoveNotBadAndSadness) {
    eng::LogCapture quiet;
    const std::string& scene = GetParam();
    // Gates swap sides at random on every load: a few seeds each, so a level that works
    // only one way round fails here.
    for (uint32_t seed : {3u, 8u}) {
        for (auto [aim, name] : {std::pair{Game::BotOutcome::Love, "love"},
                                 std::pair{Game::BotOutcome::NotBad, "notbad"},
                                 std::pair{Game::BotOutcome::Sadness, "sadness"}}) {
            BotRun run = PlayOnce(scene, aim, /*touch=*/true, seed + scene.size() * 31);
            EXPECT_EQ(run.outcome, name) << scene << " seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Season, EveryLevel, ::testing::ValuesIn(ShippedScenes()), TestName);

TEST(Content, BotCanDieOnTheTrack) {
    eng::LogCapture quiet;
    bool died = false;
    uint32_t seed = 7;
    for (const auto& scene : ShippedScenes())
        if (!died && PlayOnce(scene, Game::BotOutcome::Die, true, ++seed).outcome == "die")
            died = true;
    EXPECT_TRUE(died);
}

TEST(Content, BotPlaysWithTheKeyboardToo) {
    eng::LogCapture quiet;
    BotRun run = PlayOnce("Level 1", Game::BotOutcome::Love, /*touch=*/false, 99);
    EXPECT_EQ(run.outcome, "love");
    EXPECT_GE(run.coins, 300);
}

// The season: five eras in order, every partner form, lengths from about 20 s to 45 s,
// and a difficulty score that climbs over each block of five levels (a level may dip
// after a hard one, but each block ends harder than it began and is harder on average
// than the block before).
TEST(Content, TheSeasonClimbsThroughTheEras) {
    Game::SeasonReport report = Game::ReportContent("");
    ASSERT_TRUE(report.Ok()) << Game::ReportTable(report);
    ASSERT_EQ(report.levels.size(), 30u);
    EXPECT_LE(report.levels.front().seconds, 22.0f);
    EXPECT_GE(report.levels.back().seconds, 43.0f);
    double previousMean = -1;
    for (size_t b = 0; b < 6; ++b) {
        const auto& first = report.levels[b * 5];
        const auto& last = report.levels[b * 5 + 4];
        EXPECT_GT(last.score, first.score) << "block " << b + 1 << " ends no harder than it began\n"
                                           << Game::ReportTable(report);
        double mean = 0;
        for (size_t i = b * 5; i < b * 5 + 5; ++i) mean += report.levels[i].score / 5.0;
        EXPECT_GT(mean, previousMean) << "block " << b + 1 << " is easier than the one before\n"
                                      << Game::ReportTable(report);
        previousMean = mean;
    }

    eng::LogCapture quiet;
    std::set<int> forms;
    std::map<std::string, int> looks;
    for (const auto& scene : ShippedScenes()) {
        eng::World world;
        ASSERT_TRUE(Game::Boot(world, scene).ok);
        if (auto* b = world.FindObjectOfType<Core::Beloved>())
            forms.insert(static_cast<int>(b->EvolutionForm()));
        auto* look = world.FindObjectOfType<Scenery::SceneryLook>();
        ASSERT_NE(look, nullptr) << scene << " has no look";
        ++looks[look->Owner().Name()];
    }
    EXPECT_EQ(forms.size(), 6u);
    EXPECT_EQ(looks.size(), 5u);
    for (auto& [look, n] : looks) EXPECT_GE(n, 5) << look;
}
