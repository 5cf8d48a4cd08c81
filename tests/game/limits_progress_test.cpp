// Coins and level numbers at the end of the stored 32-bit range: they stop there, say so
// once, and what is stored stays a valid, non-negative number.
#include <gtest/gtest.h>

#include <climits>

#include "tests/game/spine_fixture.hpp"
#include "tests/game/track_fixture.hpp"

using Core::GameState;

namespace {

// Balances and level numbers are set directly to the ends of the int range, so no test has to play
// up to them.
class LimitsProgress : public spinetest::SpineWorld {};

// The stored values go in after Make and before Start, so they are in place when the game starts.
// The capture opens before Start too, so a message logged during start-up would also be counted.
TEST_F(LimitsProgress, LevelNumberAndStoredIndexStopAtTheLargestValue) {
    Make();
    world->prefs.SetInt("CurrentLevel", INT_MAX);
    world->prefs.SetInt("CurrentLevelIndex", INT_MAX);
    world->prefs.SetString("CurrentSceneName", "Level 1");
    eng::LogCapture log;
    Start();
    world->Step(0.3f);
    ASSERT_EQ(Gm()->CurrentLevel, INT_MAX);
    // Three wins in a row, because one win could not show whether the message repeats.
    for (int i = 0; i < 3; ++i) {
        Gm()->SetState(GameState::Win);
        Gm()->SetState(GameState::Start);
        EXPECT_EQ(Gm()->CurrentLevel, INT_MAX) << "win " << i;
        EXPECT_GE(Gm()->CurrentLevelIndex, 0);
        EXPECT_LT(Gm()->CurrentLevelIndex, 3) << "a stored index past the end loops";
    }
    EXPECT_EQ(log.Count("The level number is at its limit"), 1) << "said once, not per win";
    Gm()->Save();
    EXPECT_EQ(world->prefs.GetInt("CurrentLevel"), INT_MAX);
}

// Each row sets its own balance, so the rows don't build on each other. INT_MAX - 1 plus 1 lands
// exactly on the limit, INT_MAX plus 1000 would pass it, and INT_MAX plus -1 must still go down.
TEST_F(LimitsProgress, WalletStopsAtBothEnds) {
    Start();
    struct Case {
        int balance, add, want;
    } cases[] = {
        {INT_MAX - 1, 1, INT_MAX}, {INT_MAX, 1, INT_MAX},      {INT_MAX, 1000, INT_MAX},
        {INT_MIN, -1, INT_MIN},    {INT_MAX, -1, INT_MAX - 1}, {5, 3, 8},
    };
    eng::LogCapture log;
    for (const auto& c : cases) {
        Wallet()->SetMoney(c.balance);
        Wallet()->AddMoney(c.add);
        EXPECT_EQ(Wallet()->Money(), c.want) << c.balance << " + " << c.add;
    }
    // Three of the rows would overflow, yet the count covers the whole loop and must be one.
    EXPECT_EQ(log.Count("The coin balance is at its limit"), 1);
    Wallet()->Save();
    EXPECT_EQ(world->prefs.GetInt("Money"), 8) << "the last case's balance is stored";
}

class LimitsCoin : public tracktest::TrackWorld {};

// The same limit reached through play: the character is moved onto the coin's own position instead
// of calling AddMoney.
TEST_F(LimitsCoin, ACoinAtTheLargestBalanceKeepsIt) {
    Core::MoneySystem::Instance()->SetMoney(INT_MAX);
    auto roots = Build(R"([{"prefab": "track/coin", "transform": {"position": [1, 0, 10]}}])");
    Core::Player* p = SpawnPlayer();
    ASSERT_TRUE(!roots.empty() && p);
    eng::TraceCapture trace;
    MoveTo(p, {1, 0, 10}, 3);
    EXPECT_EQ(Core::MoneySystem::Instance()->Money(), INT_MAX);
    auto coins = trace.Of("coin");
    ASSERT_EQ(coins.size(), 1u) << "the coin is still taken";
    EXPECT_EQ(coins[0]["balance"], INT_MAX);
}

}  // namespace
