// A designer's loop: a watched folder reloads the level in play on a good save, keeps
// the last good version on a bad one, and --start-at drops the character part-way down.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/scene/scene_manager.hpp"
#include "engine/ui/ui.hpp"
#include "game/boot.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/tools/live_reload.hpp"
#include "game/tools/start_at.hpp"
#include "game/utils/camera_follow.hpp"

namespace {
namespace fs = std::filesystem;

// Reads in binary so that line endings stay as they are. A file that cannot be opened gives an
// empty string and no error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the full text is
    // written before the function returns.
    std::ofstream(p, std::ios::binary) << text;
}

// The stock first level with one more coin in it, named `name`.
std::string LevelWithCoin(const std::string& name, const std::string& extra = "") {
    // The level is edited as text and not parsed, so everything but the new coin stays byte for
    // byte the same.
    std::string level = ReadAll(fs::path(eng::ContentStore::DefaultRoot()) / "scenes/Level 1.json");
    const size_t at = level.find("\"objects\"");
    const size_t open = level.find('[', at);
    // The coin goes in right after the opening bracket and ends with a comma, which needs at least
    // one object behind it. The extra text follows the name's closing quote, so it must bring its
    // own leading comma, as in ", \"bogus\": 3".
    return level.insert(open + 1, "{\"prefab\": \"track/coin\", \"name\": \"" + name + "\"" +
                                      extra + ", \"transform\": {\"position\": [1, 0, 30]}},");
}

// Objects waiting to be destroyed can still be in the list, so a matching name counts only while
// the object is alive.
bool HasObject(eng::World& world, const std::string& name) {
    for (const auto& o : world.Objects())
        if (o->IsAlive() && o->Name() == name) return true;
    return false;
}

struct ReloadCase {
    const char* name;
    // False lets the system report changes in the folder, true makes the reloader scan for them.
    // Every test of the fixture runs both ways.
    bool poll;
};

// Boots the game on a watched folder that holds two levels, each marked by a coin of its own.
// Tests then save over a file, let time pass and look for the coin names to see which version is
// in play.
class LiveReloadTest : public ::testing::TestWithParam<ReloadCase> {
protected:
    void SetUp() override {
        // Tests run side by side in their own processes: each gets its own folder.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name contains a slash, as in "Name/Notified", which would
        // otherwise turn into a nested folder.
        std::replace(test.begin(), test.end(), '/', '-');
        dir = fs::path(::testing::TempDir()) / ("live-" + test);
        // The data folder lies beside the watched one and not inside it, so the game's own saves
        // cannot look like edits to a level.
        data = dir.string() + "-data";
        fs::remove_all(dir);
        fs::remove_all(data);
        WriteAll(dir / "build_list.json",
                 R"({"scenes": ["scenes/Level 1.json", "scenes/Other.json"]})");
        WriteAll(dir / "scenes/Level 1.json", LevelWithCoin("FirstCoin"));
        WriteAll(dir / "scenes/Other.json", LevelWithCoin("OtherCoin"));

        eng::WorldConfig config;
        config.dataDir = data;
        // The watched folder comes first, so its levels win over the stock ones. The stock root
        // still supplies what the folder lacks, such as the coin prefab.
        config.contentRoots = {dir.string(), eng::ContentStore::DefaultRoot()};
        world = std::make_unique<eng::World>(config);
        world->Get<eng::PlatformInfo>().touchInterface = true;
        Game::LiveReloadOptions options;
        options.folder = dir.string();
        options.poll = GetParam().poll;
        // Short enough that the quiet time and the reload both fit into the half second the tests
        // allow.
        options.quietSeconds = 0.1;
        std::string error;
        // Watching begins before the boot, so the first level already loads with the reloader in
        // place.
        ASSERT_TRUE(world->Get<Game::LiveReload>().Start(options, error)) << error;
        ASSERT_TRUE(Game::Boot(*world).ok);
        // Lets the first level load and settle, so a test's body starts with the game running.
        Run(1.0f);
    }
    void TearDown() override {
        world.reset();
        fs::remove_all(dir);
        fs::remove_all(data);
    }
    // Saves are told apart by size when scanning: give every save its own length.
    void Save(const std::string& text) { WriteAll(dir / "scenes/Level 1.json", text); }
    void Run(float seconds) { world->Step(seconds); }
    Game::LiveReload& Live() { return world->Get<Game::LiveReload>(); }
    // Returns the text of the report panel as the player sees it. A hidden panel gives an empty
    // string, just like one that does not exist.
    std::string PanelText() {
        for (const auto& o : world->Objects())
            if (o->IsAlive() && o->Name() == "Report" && o->ActiveInHierarchy())
                return o->GetComponent<eng::Text>()->text;
        return "";
    }

    fs::path dir;
    std::string data;
    std::unique_ptr<eng::World> world;
    eng::TraceCapture trace;
};

TEST_P(LiveReloadTest, AGoodSaveReloadsTheLevelInPlayWithinHalfASecond) {
    ASSERT_TRUE(HasObject(*world, "FirstCoin"));
    EXPECT_EQ(Live().Notified(), !GetParam().poll);
    const std::string settingsBefore = ReadAll(fs::path(data) / "settings.json");
    // Drops the events of the boot, so the counts below belong to the save alone.
    trace.Clear();

    Save(LevelWithCoin("SecondCoin"));
    Run(0.5f);

    EXPECT_TRUE(HasObject(*world, "SecondCoin"));
    EXPECT_FALSE(HasObject(*world, "FirstCoin"));
    ASSERT_EQ(trace.Of("scene").size(), 1u) << "the level is loaded again";
    auto reloaded = trace.Of("reloaded");
    ASSERT_EQ(reloaded.size(), 1u);
    // The change is reported by object name: the saved file differs from the old one in a single
    // coin, so one name is added and one removed.
    EXPECT_EQ(reloaded[0]["added"], nlohmann::ordered_json::array({"SecondCoin"}));
    EXPECT_EQ(reloaded[0]["removed"], nlohmann::ordered_json::array({"FirstCoin"}));
    EXPECT_EQ(Core::GameManager::Instance()->State(), Core::GameState::Start);
    EXPECT_EQ(ReadAll(fs::path(data) / "settings.json"), settingsBefore)
        << "stored progress untouched";
}

TEST_P(LiveReloadTest, ABadSaveKeepsTheLastGoodVersionAndTheNextGoodOneClearsIt) {
    eng::LogCapture log;
    // The file is still valid JSON; it is the unknown key that makes it a bad level. The report
    // must name both the file and the key.
    Save(LevelWithCoin("BrokenCoin", ", \"bogus\": 3"));
    Run(0.5f);
    ASSERT_EQ(Live().Shown().size(), 1u);
    EXPECT_NE(Live().Shown()[0].find("scenes/Level 1.json: "), std::string::npos);
    EXPECT_NE(Live().Shown()[0].find("bogus"), std::string::npos);
    EXPECT_NE(PanelText().find("1 problem; still playing the last good version"),
              std::string::npos);
    EXPECT_TRUE(HasObject(*world, "FirstCoin")) << "the old level keeps running";

    // Even a restart plays the last good version, not the broken file.
    Core::GameManager::Instance()->Restart();
    Run(0.5f);
    EXPECT_TRUE(HasObject(*world, "FirstCoin"));
    EXPECT_FALSE(HasObject(*world, "BrokenCoin"));

    Save(LevelWithCoin("FixedCoin"));
    Run(0.5f);
    EXPECT_TRUE(Live().Shown().empty());
    EXPECT_EQ(PanelText(), "") << "the panel is gone";
    EXPECT_TRUE(HasObject(*world, "FixedCoin"));
}

TEST_P(LiveReloadTest, ASaveOfAnotherLevelIsTakenInWithoutInterruptingThisOne) {
    trace.Clear();
    // The longer coin name changes the file's size, which the scanning variant needs to notice the
    // save.
    WriteAll(dir / "scenes/Other.json", LevelWithCoin("OtherCoin2"));
    Run(0.5f);
    auto reload = trace.Of("reload");
    ASSERT_EQ(reload.size(), 1u);
    // The save is still noticed and reported, but as taken in without a reload, because the level
    // being played did not change.
    EXPECT_EQ(reload[0]["reloaded"], false);
    EXPECT_TRUE(trace.Of("scene").empty());
    EXPECT_TRUE(HasObject(*world, "FirstCoin"));
}

INSTANTIATE_TEST_SUITE_P(Watchers, LiveReloadTest,
                         ::testing::Values(ReloadCase{"Notified", false},
                                           ReloadCase{"Scanned", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LiveReloadPanel, ShowsTheFirstFewProblemsWrappedThenACount) {
    struct Case {
        std::vector<std::string> problems;
        size_t lines, columns;
        std::string expected;
    };
    const std::string head = " still playing the last good version\n";
    // Continuation lines are indented by two, and the indent counts towards the width. At 10
    // columns the 26 letters split into 10, 8 and 8. At 14 the text breaks at spaces,
    // "scenes/x.json:" filling its line exactly. The heading is not wrapped. With room for two
    // problems out of four, the last line counts the other two.
    const Case cases[] = {
        {{"a.json: /x: bad"}, 4, 40, "1 problem;" + head + "a.json: /x: bad"},
        {{"p1", "p2"}, 2, 40, "2 problems;" + head + "p1\np2"},
        {{"p1", "p2", "p3", "p4"}, 2, 40, "4 problems;" + head + "p1\np2\n... and 2 more"},
        {{"scenes/x.json: /objects/3: unknown key"},
         4,
         14,
         "1 problem;" + head + "scenes/x.json:\n  /objects/3:\n  unknown key"},
        {{"abcdefghijklmnopqrstuvwxyz"},
         4,
         10,
         "1 problem;" + head + "abcdefghij\n  klmnopqr\n  stuvwxyz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Game::LiveReload::PanelText(c.problems, c.lines, c.columns), c.expected)
            << c.problems.front();
}

class StartAtTest : public ::testing::Test {
protected:
    void Boot(float distance) {
        world.Get<eng::PlatformInfo>().touchInterface = true;
        // The distance has to be set before the boot, because it is applied when the first level
        // loads.
        world.Get<Game::StartAt>().Start(distance);
        ASSERT_TRUE(Game::Boot(world).ok);
    }
    // Looks the player up on each call, since a restart replaces the level's objects and a stored
    // reference would dangle.
    Core::Player& Player() { return *world.FindObjectOfType<Core::Player>(); }
    eng::World world;
    eng::TraceCapture trace;
};

TEST_F(StartAtTest, TheCharacterStartsAtTheAskedDistanceAndRunsAtOnce) {
    Boot(40);
    // Taken before the first step, while the character still stands at the level's normal start,
    // so it serves as the origin for the 40.
    const float startZ = Player().GetTransform().Position().z;
    world.Step(0.5f);
    auto* gm = Core::GameManager::Instance();
    EXPECT_EQ(gm->State(), Core::GameState::Playing);
    std::vector<std::string> states;
    for (const auto& e : trace.Of("state")) states.push_back(e["state"]);
    EXPECT_EQ(states, std::vector<std::string>{"Playing"}) << "no opening shot, no waiting";
    // Half a second has passed, of which about 0.4 is spent running; the tolerance of 1 absorbs
    // the frames needed to get going.
    EXPECT_NEAR(Player().DistancePassed(), 40 + 0.4f * Player().moveSpeed, 1.0f);
    EXPECT_GT(Player().GetTransform().Position().z, startZ + 40);
    auto* camera = world.FindObjectOfType<Utils::CameraFollow>();
    ASSERT_NE(camera->Target(), nullptr) << "the camera follows at once";
    // The character runs towards larger z, so a camera behind it has the smaller value.
    EXPECT_LT(camera->GetTransform().Position().z, Player().GetTransform().Position().z);
    // Long enough for a leftover intro step to fire, which would take the state out of Playing.
    world.Step(5.0f);
    EXPECT_EQ(gm->State(), Core::GameState::Playing) << "the skipped intro never sets Waiting";

    // A restart starts part-way too.
    trace.Clear();
    // The trace was cleared first, so the one start_at event below can only come from this
    // restart.
    gm->Restart();
    world.Step(0.5f);
    ASSERT_EQ(trace.Of("start_at").size(), 1u);
    EXPECT_NEAR(Player().DistancePassed(), 40 + 0.4f * Player().moveSpeed, 1.0f);
}

TEST_F(StartAtTest, ADistancePastTheFinishStartsJustBeforeIt) {
    eng::LogCapture log;
    // Far longer than the track, so the distance has to be cut back to one unit before the finish,
    // with a message in the log. A track of 300 would start the character at 299.
    Boot(100000);
    world.Step(0.2f);
    auto* level = world.FindObjectOfType<Core::LevelManager>();
    ASSERT_EQ(trace.Of("start_at").size(), 1u);
    EXPECT_NEAR(trace.Of("start_at")[0]["distance"].get<float>(), level->TotalDistance() - 1, 0.01);
    EXPECT_TRUE(log.Contains("past the finish"));
}

}  // namespace
