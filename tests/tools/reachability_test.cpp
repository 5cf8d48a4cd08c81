// Which forms a level's numbers allow, and the validator's word on a partner no route meets.
#include "game/tools/reachability.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/resources/content.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/game_types.hpp"

namespace {

// A stock level around the given track objects (JSON lines joined with commas).
std::string Level(float startRate, const std::string& form, const std::string& objects) {
    // The objects go in after the partner, and the joining comma is added only when there are
    // some, so the argument must not begin or end with a comma. std::to_string writes 0.25 as
    // 0.250000, which is still valid JSON.
    return R"({"objects": [
      {"prefab": "level"},
      {"prefab": "player", "override": {"Player": {"startingEvolutionRate": )" +
           std::to_string(startRate) + R"(}}},
      {"prefab": "track/finish_line", "transform": {"position": [0, 0, 110]}},
      {"prefab": "beloved", "transform": {"position": [0, 0, 117.6]}, "override": {"Beloved": {"evolutionForm": ")" +
           form + R"("}}})" + (objects.empty() ? "" : ",\n" + objects) + "]}";
}

// Both gates carry the same positive 0.15, added by one and taken away by the other: a start of
// 0.25 leads to 0.40 or 0.10.
const std::string GATE_15 =
    R"({"prefab": "track/gate_pair", "transform": {"position": [0, 0, 20]}, "childOverrides": {"UpGate": {"override": {"Gate": {"evolutionRateChange": 0.15}}}, "DownGate": {"override": {"Gate": {"evolutionRateChange": 0.15}}}}})";
const std::string CLOCK_UP_10 =
    R"({"prefab": "track/clock_up", "transform": {"position": [-1.8, 0, 40]}, "override": {"Clock": {"evolutionRateChange": 0.1}}})";
const std::string WIDE_ZONE =  // 6 wide, 6 deep, 0.05 a second: about 0.06 at speed 6
    R"({"prefab": "track/time_zone", "transform": {"position": [0, 0, 60]}})";
// Scaled to 0.3 of the width, the zone is about 1.8 wide around x = 2, which leaves the rest of
// the track free.
const std::string NARROW_ZONE =
    R"({"prefab": "track/time_zone", "transform": {"position": [2, 0, 60], "scale": [0.3, 1, 1]}})";

// The forms are indices in ascending order, and the vector comparison is sensitive to that order.
struct Case {
    const char* what;
    float start;
    std::string objects;
    std::vector<int> forms;
};

}  // namespace

TEST(Reachability, FormsFollowEveryCombinationOfChoices) {
    eng::LogCapture quiet;
    eng::World world;
    Game::RegisterTypes();
    // Worked through: 0.10 is form 0, 0.25 form 1 and 0.40 form 2. From 0.1 the down gate would
    // give -0.05, which ends the route, so only 0.25 remains. With the clock, 0.10 and 0.40 may
    // also become 0.20 and 0.50, adding forms 1 and 3. The wide zone takes 0.34 to about 0.28,
    // form 1; the narrow one leaves form 2 alone.
    const std::vector<Case> cases = {
        {"no choices: the starting form", 0.25f, "", {1}},
        {"a pair either way", 0.25f, GATE_15, {0, 2}},
        {"a pair that kills on the way down", 0.1f, GATE_15, {1}},
        {"a clock taken or left", 0.25f, GATE_15 + "," + CLOCK_UP_10, {0, 1, 2, 3}},
        {"a zone across the track drains every route", 0.34f, WIDE_ZONE, {1}},
        {"a zone at the side can be gone round", 0.34f, NARROW_ZONE, {2}},
        {"a starting rate of 0 reaches nothing", 0.0f, GATE_15, {}},
    };
    for (const Case& c : cases) {
        eng::BuildResult built =
            eng::BuildSceneDocument(world, eng::Json::parse(Level(c.start, "Ape", c.objects)), "t");
        // A level that built with problems could give a misleading set of forms, so the test stops
        // here.
        ASSERT_TRUE(built.problems.Empty()) << c.what << "\n" << built.problems.Report();
        EXPECT_EQ(Game::ReachableForms(built), c.forms) << c.what;
    }
}

TEST(Reachability, TheValidatorReportsAPartnerNoRouteMeets) {
    eng::LogCapture quiet;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "eradash_reachability_test";
    fs::create_directories(dir / "scenes");
    eng::WorldConfig config;
    // The temporary folder holds just the scene; the prefabs it names come from the default root.
    config.contentRoots = {dir.string(), eng::ContentStore::DefaultRoot()};
    eng::World world(config);
    Game::RegisterTypes();
    Game::AddReachabilityValidator(world);
    world.Scenes().SetBuildList({"scenes/t.json"});
    for (auto [form, ok] : {std::pair{"Classical", true}, std::pair{"Hipster", false}}) {
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before Validate reads it. Opening it again truncates, so the second level
        // replaces the first.
        std::ofstream(dir / "scenes/t.json") << Level(0.25f, form, GATE_15);
        eng::Problems problems = world.Scenes().Validate(0);
        if (ok) {
            EXPECT_TRUE(problems.Empty()) << problems.Report();
        } else {
            // These are forms 0 and 2 of the same gate pair in the table above, now by name: 0.10
            // is Ape and 0.40 is Classical.
            EXPECT_NE(problems.Report().find("the partner's form Hipster cannot be reached: the "
                                             "level's gates, clocks and time zones lead only to "
                                             "Ape, Classical"),
                      std::string::npos)
                << problems.Report();
        }
    }
    fs::remove_all(dir);
}
