// GameManager: the state machine, the level order, level loads and stored progress.
#include <gtest/gtest.h>

#include <set>

#include "engine/log/trace.hpp"
#include "engine/prefs/prefs.hpp"
#include "tests/game/spine_fixture.hpp"

using Core::GameState;
using spinetest::HeardText;

namespace {

// Counts the records whose whole message equals the line, so a longer message containing it does
// not count.
int ExactLines(const eng::LogCapture& log, const std::string& line) {
    int n = 0;
    for (const auto& r : log.Records()) n += r.message == line;
    return n;
}

class SpineGameManager : public spinetest::SpineWorld {
protected:
    // Plays a win without loading the next level, then back to Start.
    void WinAndReset() {
        // Winning advances the level number and index at once, while the scene is loaded only by
        // NextLevel. The return to Start is needed because writing Win over Win does nothing.
        Gm()->SetState(GameState::Win);
        Gm()->SetState(GameState::Start);
    }
    // Has to be called between Make and Start, so the values are there when the game manager comes
    // up with the first scene.
    void StoreProgress(int level, int index, const std::string& scene) {
        world->prefs.SetInt("CurrentLevel", level);
        world->prefs.SetInt("CurrentLevelIndex", index);
        world->prefs.SetString("CurrentSceneName", scene);
    }
};

TEST_F(SpineGameManager, FirstLaunchStartsQuietlyInStart) {
    eng::TraceCapture trace;
    Start();
    world->Step(0.5f);
    EXPECT_EQ(Gm()->State(), GameState::Start);
    EXPECT_EQ(Gm()->CurrentLevel, 1);
    EXPECT_EQ(Gm()->CurrentSceneName, "Level 1");
    EXPECT_TRUE(loaded.empty()) << "nothing is loaded at a first launch";
    // Start is the initial state and not a change, so neither the trace nor the watcher reports
    // it.
    EXPECT_TRUE(trace.Of("state").empty()) << "no change is announced";
    EXPECT_EQ(HeardText(), "");
    EXPECT_TRUE(Gm()->Owner().Persistent());
}

TEST_F(SpineGameManager, WritingTheCurrentStateDoesNothing) {
    Start();
    world->Step(0.2f);
    eng::LogCapture log;
    eng::TraceCapture trace;
    Gm()->SetState(GameState::Waiting);
    Gm()->SetState(GameState::Waiting);
    // Each entry reads label, state, then CurrentLevel at the moment of the call.
    EXPECT_EQ(HeardText(), "level1:Waiting@1");
    EXPECT_EQ(ExactLines(log, "Level 1 Started!"), 1);
    Gm()->SetState(GameState::Win);
    Gm()->SetState(GameState::Win);
    EXPECT_EQ(Gm()->CurrentLevel, 2) << "the level advances once";
    EXPECT_EQ(Gm()->CurrentLevelIndex, 1);
    EXPECT_EQ(ExactLines(log, "Level 1 Completed!"), 1);
    EXPECT_EQ(trace.Of("state").size(), 2u);
    // The text says level 1 although CurrentLevel is already 2 here: subscribers are told before
    // the number advances.
    EXPECT_EQ(HeardText(), "level1:Waiting@1 level1:Win@1")
        << "a Win subscriber sees the level just won";
}

TEST_F(SpineGameManager, LevelsGoInOrderThenAtRandomNeverRepeatingTheLast) {
    Start(3);
    std::vector<int> indices{Gm()->CurrentLevelIndex};
    std::vector<int> levels{Gm()->CurrentLevel};
    for (int i = 0; i < 3; ++i) {
        WinAndReset();
        indices.push_back(Gm()->CurrentLevelIndex);
        levels.push_back(Gm()->CurrentLevel);
        // The first two wins lead to indices 1 and 2. The third finds no further scene among the
        // three, and from then on the order is random.
        EXPECT_EQ(Gm()->LoopedOrder(), i == 2);
    }
    EXPECT_EQ(std::vector<int>(indices.begin(), indices.begin() + 3), (std::vector<int>{0, 1, 2}));
    // Index 2 was just played, which leaves 0 and 1 for the first draw.
    EXPECT_TRUE(indices[3] == 0 || indices[3] == 1) << indices[3];
    // The level number goes on counting whichever scene is drawn.
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4}));
    // Collects the scenes drawn; over 200 draws it is very unlikely that one is missed by chance.
    std::set<int> drawn;
    for (int i = 0; i < 200; ++i) {
        int before = Gm()->CurrentLevelIndex;
        WinAndReset();
        int now = Gm()->CurrentLevelIndex;
        ASSERT_NE(now, before) << "the scene just played is not drawn";
        ASSERT_GE(now, 0);
        ASSERT_LT(now, 3);
        EXPECT_EQ(Gm()->PreviousLevelIndex(), before);
        EXPECT_EQ(Gm()->CurrentSceneName, "Level " + std::to_string(now + 1));
        drawn.insert(now);
    }
    EXPECT_EQ(drawn, (std::set<int>{0, 1, 2})) << "every scene takes part, the first one too";
    // 1 at the start, plus 3 wins in order and 200 drawn ones.
    EXPECT_EQ(Gm()->CurrentLevel, 204);
}

// With one scene the rule against repeating cannot be kept, so index 0 has to come back rather
// than the draw failing or searching forever.
TEST_F(SpineGameManager, SingleSceneBuildReplaysIt) {
    Start(1);
    for (int i = 0; i < 4; ++i) {
        WinAndReset();
        EXPECT_EQ(Gm()->CurrentLevelIndex, 0);
        EXPECT_EQ(Gm()->CurrentSceneName, "Level 1");
    }
    EXPECT_EQ(Gm()->CurrentLevel, 5);
    EXPECT_TRUE(Gm()->LoopedOrder());
}

// Other numbers, such as 2 or -1, read as false. The stored level stays at 1 so that no scene load
// gets in the way.
TEST_F(SpineGameManager, StoredLoopedOrderIsTrueOnlyWhenExactlyOne) {
    for (int stored : {0, 1, 2, -1}) {
        Make();
        world->prefs.SetInt("CurrentLevel", 1);
        world->prefs.SetInt("loopedOrder", stored);
        Start();
        EXPECT_EQ(Gm()->LoopedOrder(), stored == 1) << stored;
    }
}

TEST_F(SpineGameManager, StartUpLoadsTheStoredSceneUnlessTheLevelIsOne) {
    struct Case {
        int level, index;
        const char* scene;
        const char* expectLoaded;  // nullptr: no load
        bool warns;
    };
    // With three scenes the valid indices are 0 .. 2. An unknown name with index 1 therefore falls
    // back to "Level 2", while 9 and -1 are out of range and give "Level 1". At level 1 the stored
    // scene is ignored even though it exists.
    const Case cases[] = {
        {1, 2, "Level 3", nullptr, false},
        {4, 0, "Level 1", "Level 1", false},  // even the first scene is loaded again
        {3, 2, "Level 3", "Level 3", false},
        // A stored name that the build does not contain: the stored index, else the first scene.
        {3, 1, "Old Level", "Level 2", true},
        {3, 9, "Old Level", "Level 1", true},
        {3, -1, "../../settings", "Level 1", true},
    };
    for (const auto& c : cases) {
        Make();
        StoreProgress(c.level, c.index, c.scene);
        // These lists outlive the world made for each case, and SetUp clears the heard entries
        // only once per test, so they are emptied by hand.
        loaded.clear();
        spinetest::Heard().clear();
        eng::LogCapture log;
        Start();
        world->Step(0.5f);
        SCOPED_TRACE(c.scene + std::string(" at level ") + std::to_string(c.level));
        if (c.expectLoaded) {
            EXPECT_EQ(loaded, (std::vector<std::string>{c.expectLoaded}));
            EXPECT_EQ(Gm()->CurrentSceneName, c.expectLoaded);
            EXPECT_EQ(world->prefs.GetString("CurrentSceneName"), c.expectLoaded)
                << "the mended name is stored";
        } else {
            EXPECT_TRUE(loaded.empty());
        }
        EXPECT_EQ(Active(), c.expectLoaded ? c.expectLoaded : "Level 1");
        EXPECT_EQ(Gm()->CurrentLevel, c.level);
        // A load flag left set by the start-up would make every later load request be ignored.
        EXPECT_FALSE(Gm()->Loading()) << "a later Restart must still work";
        EXPECT_EQ(log.Contains(eng::LogLevel::Warning, "is not in the build list"), c.warns);
        EXPECT_EQ(Gm()->State(), GameState::Start);
        EXPECT_FALSE(log.Contains(eng::LogLevel::Error, "")) << "no error on the way";
    }
    // After the fallback the game goes on normally.
    Gm()->Restart();
    world->Step(0.2f);
    // One load from the last case's start-up and one from the Restart.
    EXPECT_EQ(loaded.size(), 2u);
}

// Stands in for a state popup: it subscribes on creation and leaves at the first change it hears.
spinetest::SpineWatcher* AddDirectWatcher(eng::World& w, const std::string& label) {
    eng::SceneObject* o = w.CreateObject(label);
    // OnCreate reads `direct`, so the object stays inactive until the fields are set. Created
    // active, the watcher could miss its subscription.
    o->SetActive(false);
    auto* watcher = o->AddComponent<spinetest::SpineWatcher>();
    watcher->label = label;
    watcher->direct = true;
    o->SetActive(true);
    return watcher;
}

TEST_F(SpineGameManager, LoadEndsBeforeTheNewLevelSubscribes) {
    Start();
    world->Step(0.2f);
    AddDirectWatcher(*world, "popup");
    Gm()->SetState(GameState::Win);
    EXPECT_EQ(Gm()->CurrentSceneName, "Level 2");
    Gm()->NextLevel();
    // Capture starts before the step that carries out the load, so messages from tearing down the
    // old level are included.
    eng::LogCapture log;
    world->Step(0.2f);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Level 2"}));
    // The popup of the old level hears Win and closes; the level-1 watcher was removed
    // before Start was announced; the level-2 watcher subscribed afterwards.
    EXPECT_EQ(HeardText(), "level1:Win@1 popup:Win@1");
    EXPECT_EQ(Gm()->State(), GameState::Start);
    // Only the level-2 watcher is left; a higher count would mean that something of the old level
    // is still subscribed.
    EXPECT_EQ(Gm()->OnStateChanged.SubscriberCount(), 1u);
    Gm()->SetState(GameState::Waiting);
    EXPECT_EQ(HeardText(), "level1:Win@1 popup:Win@1 level2:Waiting@2");
    EXPECT_FALSE(log.Contains("destroyed without unsubscribing"));
    EXPECT_FALSE(log.Contains("routine cannot start"))
        << "the new level's duplicate services stay idle";
}

TEST_F(SpineGameManager, OldLevelPopupHearsStartBeforeItGoes) {
    Start();
    world->Step(0.2f);
    Gm()->SetState(GameState::Lose);
    // Added after Lose, so the first change it can hear is the Start announced by the load. It
    // must hear that before its level is removed, or it would be destroyed while still subscribed.
    AddDirectWatcher(*world, "losePopup");
    Gm()->Restart();
    eng::LogCapture log;
    world->Step(0.2f);
    // The level stays at 1, as losing does not advance it, and the level-1 watcher is gone before
    // Start is announced.
    EXPECT_EQ(HeardText(), "level1:Lose@1 losePopup:Start@1");
    EXPECT_EQ(loaded, (std::vector<std::string>{"Level 1"}));
    EXPECT_FALSE(log.Contains("destroyed without unsubscribing"));
}

TEST_F(SpineGameManager, OneLoadAtATime) {
    Start();
    world->Step(0.2f);
    Gm()->Restart();
    Gm()->Restart();
    EXPECT_TRUE(Gm()->Loading());
    // A request during a load is dropped, not queued, whether it is a Restart or a NextLevel; the
    // count of one below shows it.
    Gm()->NextLevel();
    world->Step(0.3f);
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_FALSE(Gm()->Loading());
    // The same call works once the load is over, so the earlier one was refused only because of
    // its timing.
    Gm()->NextLevel();
    world->Step(0.3f);
    EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(SpineGameManager, ProgressAndCoinsAreStoredWhenALoadStarts) {
    Start();
    world->Step(0.2f);
    Wallet()->SetMoney(Wallet()->Money() + 5);
    Gm()->SetState(GameState::Win);
    EXPECT_FALSE(world->prefs.HasKey("CurrentLevel")) << "a win alone stores nothing";
    Gm()->NextLevel();
    // No frame has run since NextLevel, so the values are written by the call itself and would
    // survive the game being closed during the load.
    EXPECT_EQ(world->prefs.GetInt("CurrentLevel"), 2);
    EXPECT_EQ(world->prefs.GetInt("CurrentLevelIndex"), 1);
    EXPECT_EQ(world->prefs.GetString("CurrentSceneName"), "Level 2");
    EXPECT_EQ(world->prefs.GetInt("Money"), 5);
}

TEST_F(SpineGameManager, BackgroundWritesAllFiveKeysForegroundNothing) {
    Start(3);
    world->Step(0.2f);
    // Three wins bring the level to 4, set the looped order and leave 2 as the previous index, so
    // the keys checked below differ from their first-launch values.
    for (int i = 0; i < 3; ++i) WinAndReset();  // into the random order
    auto* store = dynamic_cast<eng::MemoryPrefsStore*>(world->prefs.Store());
    ASSERT_NE(store, nullptr);
    int writes = store->writes;
    world->RaiseBackground(true);
    // All five keys go out in one write.
    EXPECT_EQ(store->writes, writes + 1);
    // Reads the stored text through separate prefs, so the check covers what was really written
    // and not values still held in memory. The defaults -1 and "?" would reveal a missing key.
    eng::Prefs reread;
    auto copy = std::make_unique<eng::MemoryPrefsStore>();
    copy->text = store->text;
    reread.Open(std::move(copy));
    EXPECT_EQ(reread.GetInt("CurrentLevel", -1), 4);
    EXPECT_EQ(reread.GetInt("CurrentLevelIndex", -1), Gm()->CurrentLevelIndex);
    EXPECT_EQ(reread.GetString("CurrentSceneName", "?"), Gm()->CurrentSceneName);
    EXPECT_EQ(reread.GetInt("loopedOrder", -1), 1);
    EXPECT_EQ(reread.GetInt("previousLevelIndex", -1), 2);
    world->RaiseBackground(false);
    world->Frame(1 / 60.f);
    EXPECT_EQ(store->writes, writes + 1) << "returning writes nothing";
    WinAndReset();
    world->RaiseQuit();
    // The win before it stored nothing, so the second write belongs to quitting.
    EXPECT_EQ(store->writes, writes + 2);
}

}  // namespace
