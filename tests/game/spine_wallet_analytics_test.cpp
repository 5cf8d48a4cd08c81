// The wallet, the level events sent to the analytics services and their event log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/analytics/analytics.hpp"
#include "tests/game/spine_fixture.hpp"

namespace fs = std::filesystem;
using Core::GameState;

namespace {

class SpineWallet : public spinetest::SpineWorld {};

TEST_F(SpineWallet, FirstLaunchStartsAtZeroAndStoresIt) {
    Start();
    EXPECT_EQ(Wallet()->Money(), 0);
    EXPECT_FALSE(world->prefs.HasKey("Money"));
    // Going to the background is one of the moments at which the wallet writes its balance to the
    // prefs.
    world->RaiseBackground(true);
    EXPECT_TRUE(world->prefs.HasKey("Money"));
    // The fallback is -1, so reading 0 proves that a zero was stored and not that the key is
    // missing.
    EXPECT_EQ(world->prefs.GetInt("Money", -1), 0);
}

TEST_F(SpineWallet, CoinsAddToTheStoredBalance) {
    // The balance has to be in the prefs before Start, because the wallet reads it while starting
    // up.
    Make().prefs.SetInt("Money", 40);
    Start();
    EXPECT_EQ(Wallet()->Money(), 40);
    for (int i = 0; i < 3; ++i) Wallet()->SetMoney(Wallet()->Money() + 1);
    EXPECT_EQ(world->prefs.GetInt("Money"), 40) << "stored only at the save moments";
    world->RaiseBackground(true);
    EXPECT_EQ(world->prefs.GetInt("Money"), 43);
}

// Listeners may not assume that the value differs from the last one they saw, nor that it is
// positive.
TEST_F(SpineWallet, EveryWriteRaisesEvenTheSameValue) {
    Start();
    std::vector<int> seen;
    Wallet()->OnMoneyChanged.Add([&](int v) { seen.push_back(v); });
    Wallet()->SetMoney(7);
    Wallet()->SetMoney(7);
    Wallet()->SetMoney(-3);  // no bounds
    EXPECT_EQ(seen, (std::vector<int>{7, 7, -3}));
}

TEST_F(SpineWallet, BalanceSurvivesLevelLoads) {
    Start();
    world->Step(0.2f);
    Wallet()->SetMoney(12);
    Gm()->Restart();
    world->Step(0.3f);
    // Makes sure that a level load really took place; without one the balance check below would
    // prove nothing.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(Wallet()->Money(), 12) << "the next level's copy was dropped, not the kept wallet";
}

// Gives each test its own folder for the event log, and helpers that read back what was sent to
// each SDK.
class SpineAnalytics : public spinetest::SpineWorld {
protected:
    void SetUp() override {
        SpineWorld::SetUp();
        // The folder carries the test's name, so tests running side by side do not mix their logs.
        // Removing it first clears what an interrupted run left behind.
        dir = fs::path(::testing::TempDir()) /
              ("spine_analytics_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The world goes before the folder, so nothing in it still uses the event log when the
        // files are deleted.
        world.reset();
        fs::remove_all(dir);
    }
    eng::Analytics& Sdks() { return world->Get<eng::Analytics>(); }
    // The event log's lines for one SDK call.
    std::vector<std::string> Logged(const std::string& sdk, const std::string& call) {
        std::vector<std::string> out;
        std::ifstream in(dir / "events.jsonl");
        for (std::string line; std::getline(in, line);) {
            // Each line of the log is a JSON object of its own.
            auto j = nlohmann::json::parse(line);
            // An entry without a name is kept as an empty string, so the size of the result still
            // counts calls such as init.
            if (j["sdk"] == sdk && j["call"] == call) out.push_back(j.value("name", ""));
        }
        return out;
    }
    // Compares the whole message and the level, so a longer message that merely contains the text
    // is not counted.
    static int DebugLines(const eng::LogCapture& log, const std::string& text) {
        int n = 0;
        for (const auto& r : log.Records())
            n += r.level == eng::LogLevel::Debug && r.message == text;
        return n;
    }
    fs::path dir;
};

TEST_F(SpineAnalytics, LevelEventsWithTheSocialSdkDown) {
    Make(dir.string());
    // Set between Make and Start, because the SDK is initialised during startup and the flag would
    // come too late afterwards.
    Sdks().social.failInit = true;
    eng::LogCapture log;
    Start();
    world->Step(0.2f);
    EXPECT_EQ(DebugLines(log, "Failed to Initialize the Facebook SDK"), 1);
    Gm()->CurrentLevel = 7;
    log.Clear();
    Gm()->SetState(GameState::Waiting);
    EXPECT_EQ(DebugLines(log, "Level 7 Started!"), 1);
    EXPECT_EQ(Sdks().mobile.sent, (std::vector<std::string>{"Level 7 Started!"}))
        << "reported and sent";
    // Winning raises CurrentLevel from 7 to 8, but the event must still name 7. Code that moves
    // the increment ahead of the report would log level 8 as completed.
    Gm()->SetState(GameState::Win);
    EXPECT_EQ(DebugLines(log, "Level 7 Completed!"), 1) << "the level just won, not the next";
    EXPECT_FALSE(log.Contains("Failed!"));
    EXPECT_EQ(Gm()->CurrentLevel, 8);
    Gm()->SetState(GameState::Lose);
    EXPECT_EQ(DebugLines(log, "Level 8 Failed!"), 1);
    EXPECT_EQ(Sdks().mobile.sent,
              (std::vector<std::string>{"Level 7 Started!", "Level 7 Completed!"}))
        << "a failure goes to the social SDK and the log only";
    EXPECT_TRUE(Sdks().mobile.buffered.empty());
    EXPECT_TRUE(Logged("social", "event").empty())
        << "nothing reaches a social SDK that failed to start";
    EXPECT_EQ(Logged("mobile", "send").size(), 2u);
}

TEST_F(SpineAnalytics, LevelEventsReachTheSocialSdkOnceItStarted) {
    Make(dir.string());
    Start();
    world->Step(0.2f);
    EXPECT_TRUE(Sdks().social.IsInitialized());
    EXPECT_EQ(Sdks().social.activations, 1);
    Gm()->CurrentLevel = 3;
    Gm()->SetState(GameState::Waiting);
    // The state is already Waiting, so a second "Level 3 Started!" would show up in the exact list
    // below.
    Gm()->SetState(GameState::Waiting);  // re-entering logs nothing
    Gm()->SetState(GameState::Lose);
    EXPECT_EQ(Logged("social", "event"),
              (std::vector<std::string>{"Level 3 Started!", "Level 3 Failed!"}));
    EXPECT_EQ(Logged("mobile", "report"), (std::vector<std::string>{"Level 3 Started!"}));
    // The next level's copy of the manager only records an activation.
    Gm()->Restart();
    world->Step(0.3f);
    EXPECT_EQ(Sdks().social.activations, 2);
    // The SDK outlives the level: two activations but a single init show that the new copy found
    // it already initialised.
    EXPECT_EQ(Logged("social", "init").size(), 1u);
}

TEST_F(SpineAnalytics, OtherStatesReportNothing) {
    Make();
    Start();
    world->Step(0.2f);
    eng::LogCapture log;
    for (GameState s :
         {GameState::Playing, GameState::Finish, GameState::Tutorial, GameState::Start}) {
        Gm()->SetState(s);
        EXPECT_EQ(Gm()->State(), s);
    }
    // The event messages all begin with "Level ", so this one search covers started, completed and
    // failed.
    EXPECT_FALSE(log.Contains("Level "));
    EXPECT_TRUE(Sdks().mobile.sent.empty());
}

TEST_F(SpineAnalytics, EventLogRotatesAtOneMebibyteKeepingOneOlderFile) {
    eng::EventLog events(dir.string());
    const std::string path = events.Path();
    // Replaces the current log with exactly MAX_BYTES copies of one letter, so that the next
    // Append has to rotate. The letter later tells which generation a file came from.
    auto fill = [&](char c) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(eng::EventLog::MAX_BYTES, c);
    };
    fill('a');
    ASSERT_TRUE(events.Append("mobile", "report", "Level 1 Started!"));
    EXPECT_EQ(fs::file_size(path + ".1"), eng::EventLog::MAX_BYTES);
    EXPECT_LT(fs::file_size(path), 200u) << "a fresh file holds the new line";
    // Truncates the file holding the level 1 line, so the second rotation moves a file of only 'b'
    // over the older one filled with 'a'.
    fill('b');
    ASSERT_TRUE(events.Append("mobile", "report", "Level 2 Started!"));
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"events.jsonl", "events.jsonl.1"}));
    std::ifstream older(path + ".1");
    // Reading 'a' here would mean that the first rotated file had been left in place.
    EXPECT_EQ(older.get(), 'b') << "the older file is the one just rotated";
    std::ifstream fresh(path);
    std::string line;
    std::getline(fresh, line);
    EXPECT_EQ(nlohmann::json::parse(line)["name"], "Level 2 Started!");
}

}  // namespace
