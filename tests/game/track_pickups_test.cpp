// Coins, clocks, deadly pickups and time zones.
#include <gtest/gtest.h>

#include "engine/particles/particles.hpp"
#include "tests/game/track_fixture.hpp"

using Core::GameState;
using eng::HapticKind;

namespace {

// Checks what contact with coins, clocks, bombs and time zones does to money, rate, game state,
// haptics and effects. Place builds one prefab at a point, if wanted with changed component
// values. A test then spawns the player far away, moves it onto the object and runs several steps,
// so that a reward or death given twice would show. Coins, clocks and bombs are destroyed by the
// contact and are watched through eng::Ref, which turns false once its object is gone; a zone
// stays and acts again while the player is inside.
class TrackPickups : public tracktest::TrackWorld {
protected:
    eng::SceneObject* Place(const std::string& prefab, glm::vec3 at,
                            const std::string& override = "") {
        // The object's text stays open until an override has been appended; its last brace is
        // added in the call to Build.
        std::string obj = R"({"prefab": ")" + prefab + R"(", "transform": {"position": [)" +
                          std::to_string(at.x) + ", " + std::to_string(at.y) + ", " +
                          std::to_string(at.z) + "]}";
        if (!override.empty()) obj += R"(, "override": )" + override;
        auto roots = Build("[" + obj + "}]");
        return roots.empty() ? nullptr : roots.front();
    }
};

namespace {

// The one effect line of a trace: its kind, its template and where it started.
void ExpectOneEffect(const eng::TraceCapture& trace, const char* kind, const char* prefab,
                     glm::vec3 at) {
    auto lines = trace.Of("effect");
    // A failed ASSERT returns from this helper alone and the calling test goes on, but that is
    // enough to keep lines[0] from being read on an empty list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["kind"], kind);
    EXPECT_EQ(lines[0]["prefab"], prefab);
    glm::vec3 traced(lines[0]["x"].get<float>(), lines[0]["y"].get<float>(),
                     lines[0]["z"].get<float>());
    EXPECT_NEAR(glm::distance(traced, at), 0, 1e-4);
}

}  // namespace

TEST_F(TrackPickups, ACoinPaysOneCoinOnceAndBursts) {
    // Starting from 41 shows that the coin adds to the balance instead of setting it: the trace
    // must report a change of 1 and a balance of 42.
    Core::MoneySystem::Instance()->SetMoney(41);
    eng::SceneObject* coin = Place("track/coin", {1, 0, 10});
    Core::Player* p = SpawnPlayer();
    ASSERT_TRUE(coin && p);
    eng::Ref<eng::SceneObject> coinRef(coin);
    eng::TraceCapture trace;

    MoveTo(p, {1, 0, 10}, 3);
    EXPECT_EQ(Core::MoneySystem::Instance()->Money(), 42);
    EXPECT_FALSE(coinRef) << "the coin is gone at the end of the frame it was taken in";
    EXPECT_EQ(Haptics(), std::vector<HapticKind>{HapticKind::Light});
    auto coins = trace.Of("coin");
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0]["change"], 1);
    EXPECT_EQ(coins[0]["balance"], 42);

    auto effects = Named("CoinEffect");
    ASSERT_EQ(effects.size(), 1u);
    eng::Transform& fx = effects[0]->GetTransform();
    EXPECT_NEAR(glm::distance(fx.Position(), glm::vec3(1, 1, 10)), 0, 1e-4)
        << "one unit above the coin";
    EXPECT_NEAR(std::abs(glm::dot(fx.Rotation(), eng::QuatFromEuler({-90, 0, 0}))), 1, 1e-4);
    auto* ps = effects[0]->GetComponent<eng::ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(ps->IsRunning()) << "started by the coin: the effect does not play by itself";
    ExpectOneEffect(trace, "pickup", "effects/coin", {1, 1, 10});

    // Gone after its main duration and the linger time.
    eng::Ref<eng::SceneObject> fxRef(effects[0]);
    // The effect lives for its duration plus 0.4 s, and up to 0.06 s of that passed in the three
    // steps above. This wait therefore ends about 0.04 s before the effect does, and the next 0.2
    // s go past its end. With a duration of 1 s, the checks fall near 1.36 s and 1.56 s of a life
    // of 1.4 s.
    Seconds(ps->duration + 0.4f - 0.1f);
    EXPECT_TRUE(fxRef);
    Seconds(0.2f);
    EXPECT_FALSE(fxRef);
}

TEST_F(TrackPickups, AClockChangesTheRateOnceEvenWhenItKills) {
    struct Case {
        const char* prefab;
        float startRate;
        float rate;
        GameState state;
        const char* effect;
        const char* effectPrefab;
    };
    // A clock moves the rate by 0.07 within 0 and 1: 0.99 is cut off at 1, and 0.05 is cut off at
    // 0, which loses the game.
    const Case cases[] = {
        {"track/clock_up", 0.25f, 0.32f, GameState::Start, "PositivePickupEffect",
         "effects/pickup_positive"},
        {"track/clock_up", 0.99f, 1.0f, GameState::Start, "PositivePickupEffect",
         "effects/pickup_positive"},
        {"track/clock_down", 0.25f, 0.18f, GameState::Start, "NegativePickupEffect",
         "effects/pickup_negative"},
        {"track/clock_down", 0.05f, 0.0f, GameState::Lose, "NegativePickupEffect",
         "effects/pickup_negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefab) + " from " + std::to_string(c.startRate));
        Reset(3);
        eng::Ref<eng::SceneObject> clock(Place(c.prefab, {0, 0, 10}));
        Core::Player* p = SpawnPlayer();
        ASSERT_TRUE(clock && p);
        p->SetEvolutionRate(c.startRate);
        eng::TraceCapture trace;
        MoveTo(p, {0, 0, 10}, 3);
        EXPECT_FLOAT_EQ(p->EvolutionRate(), c.rate);
        EXPECT_EQ(State(), c.state);
        EXPECT_FALSE(clock) << "the clock removes itself";
        auto effects = Named(c.effect);
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_NEAR(glm::distance(effects[0]->GetTransform().Position(), glm::vec3(0, 2, 10)), 0,
                    1e-4);
        // Counts the Light impulses alone, because the clock that kills may also bring the impulse
        // of the death.
        EXPECT_EQ(HapticCount(HapticKind::Light), 1);
        // The effect of a clock is traced under the kind "gate", unlike that of a coin, which is a
        // "pickup".
        ExpectOneEffect(trace, "gate", c.effectPrefab, {0, 2, 10});
    }
}

TEST_F(TrackPickups, ADeadlyPickupKillsOnceThenBursts) {
    eng::Ref<eng::SceneObject> bomb(Place("track/bomb", {-1, 0, 10}));
    Core::Player* p = SpawnPlayer();
    ASSERT_TRUE(bomb && p);
    eng::TraceCapture trace;
    MoveTo(p, {-1, 0, 10}, 4);
    EXPECT_EQ(State(), GameState::Lose);
    EXPECT_FALSE(bomb);
    EXPECT_EQ(Haptics(), (std::vector<HapticKind>{HapticKind::Failure, HapticKind::Light}))
        << "the death comes first, the pickup's own impulse after";
    EXPECT_EQ(trace.Of("death").size(), 1u);
    auto effects = Named("DeathEffect");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_NEAR(glm::distance(effects[0]->GetTransform().Position(), glm::vec3(-1, 1.5f, 10)), 0,
                1e-4);
    EXPECT_TRUE(effects[0]->GetComponent<eng::ParticleSystem>()->IsRunning());
}

TEST_F(TrackPickups, ATimeZoneDrainsEachPhysicsStepAndKeepsKilling) {
    // A decline of 0.5 per second is 0.01 for each fixed step of 0.02 s, the unit in which the
    // rates below are reckoned.
    eng::SceneObject* zone =
        Place("track/time_zone", {0, 0, 10}, R"({"TimeZone": {"declinePerSec": 0.5}})");
    Core::Player* p = SpawnPlayer();
    ASSERT_TRUE(zone && p);
    p->SetEvolutionRate(0.1f);
    eng::TraceCapture trace;

    // Frames of two fixed steps: the first step enters (no drain), the second stays.
    p->GetTransform().SetPosition({0, 0, 10});
    world->Frame(2 * tracktest::STEP);
    EXPECT_NEAR(p->EvolutionRate(), 0.1f - 0.5f * 0.02f, 1e-5);
    // Both steps of this frame are spent inside, so the rate goes from 0.09 to 0.07, three drains
    // in all.
    world->Frame(2 * tracktest::STEP);
    EXPECT_NEAR(p->EvolutionRate(), 0.1f - 3 * 0.5f * 0.02f, 1e-5)
        << "drained per step, not per frame";
    EXPECT_EQ(trace.Of("timezone").size(), 1u) << "entering is traced, staying is not";

    // 0.1 drains in ten steps; the steps after that keep writing 0 and keep dying.
    Steps(8);
    // Seven more drains use up the remaining 0.07, which leaves one step to spare. The exact
    // comparison holds because the rate is cut off at 0 instead of going below it.
    EXPECT_EQ(p->EvolutionRate(), 0);
    EXPECT_EQ(State(), GameState::Lose);
    // The count is read here and not fixed beforehand, since rounding in the repeated subtraction
    // can shift the step at which the rate reaches 0.
    const int deaths = HapticCount(HapticKind::Failure);
    EXPECT_GE(deaths, 1);
    Steps(5);
    EXPECT_EQ(HapticCount(HapticKind::Failure), deaths + 5)
        << "every step inside at rate 0 dies again";
    EXPECT_EQ(State(), GameState::Lose);
}

TEST_F(TrackPickups, ATimeZoneWithoutAPositiveDeclineDoesNotDrain) {
    struct Case {
        float decline;
        float after;  // rate after ten steps inside, from 0.5
    };
    // A negative decline raises the rate. Ten steps are one that enters and nine that stay, so
    // -0.5 gives 0.5 + 9 * 0.01 = 0.59, while 0 leaves the rate at 0.5.
    for (const Case c : {Case{0, 0.5f}, Case{-0.5f, 0.5f + 9 * 0.01f}}) {
        SCOPED_TRACE(c.decline);
        Reset(5);
        Place("track/time_zone", {0, 0, 10},
              R"({"TimeZone": {"declinePerSec": )" + std::to_string(c.decline) + "}}");
        Core::Player* p = SpawnPlayer();
        ASSERT_NE(p, nullptr);
        p->SetEvolutionRate(0.5f);
        MoveTo(p, {0, 0, 10}, 10);
        EXPECT_NEAR(p->EvolutionRate(), c.after, 1e-5);
        EXPECT_EQ(State(), GameState::Start);
    }
}

}  // namespace
