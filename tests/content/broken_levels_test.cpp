// Each level of tests/fixtures/broken breaks one rule; the validator names exactly that
// problem, in the words of tests/fixtures/broken/expected.txt, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/boot.hpp"
#include "game/tools/validate.hpp"

namespace {
const std::string BROKEN = std::string(ERADASH_FIXTURES) + "/broken";

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}
}  // namespace

TEST(BrokenLevels, EachGivesItsOneExpectedMessage) {
    Game::ValidationReport report = Game::ValidateContent(BROKEN);
    std::vector<std::string> got;
    for (const auto& p : report.problems.List()) got.push_back(p.ToString());
    std::vector<std::string> expected = Lines(BROKEN + "/expected.txt");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got, expected);
    // One problem per broken scene: no scene reports twice, none is missed.
    std::set<std::string> files;
    for (const auto& p : report.problems.List()) EXPECT_TRUE(files.insert(p.file).second) << p.file;
    EXPECT_EQ(static_cast<int>(files.size()), report.scenes);
}

TEST(BrokenLevels, NoneCanBePlayedAndTheGameDoesNotStart) {
    eng::LogCapture log;
    eng::WorldConfig config;
    config.contentRoots = {BROKEN, eng::ContentStore::DefaultRoot()};
    eng::World world(config);
    Game::BootResult boot = Game::Boot(world);
    EXPECT_FALSE(boot.ok);
    EXPECT_NE(boot.error.find("No scene of the build list can be loaded"), std::string::npos)
        << boot.error;
}

TEST(BrokenLevels, ABrokenLevelFallsBackToOneThatLoads) {
    eng::LogCapture log;
    eng::WorldConfig config;
    config.contentRoots = {BROKEN, eng::ContentStore::DefaultRoot()};
    eng::World world(config);
    Game::BootResult boot = Game::Boot(world);
    // With a sound level added to the same build list, asking for a broken one loads it.
    world.Scenes().SetBuildList({"scenes/Two players.json", "scenes/Level 1.json"});
    world.content.SetRoots({BROKEN, eng::ContentStore::DefaultRoot()});
    ASSERT_TRUE(world.Scenes().LoadSceneNow("Two players"));
    EXPECT_EQ(world.Scenes().ActiveScene()->name, "Level 1");
    EXPECT_TRUE(log.Contains("a level needs exactly one Player, this one has 2"));
}
