/*
 * Checks the end of a level: the walk to the partner, the reaction, the coins and the final state,
 * along with dying and pickup effects. FinishWorld sets both forms, waits for the change of form
 * to end, then records states, moods and kisses through listeners. Finish marks the starting time,
 * and the tests step the world and compare the delays with it. The distance between the two forms
 * picks the ending: a kiss and a win when they are equal or neighbours, a sad stop and a loss
 * otherwise.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/log/log.hpp"
#include "game/core/beloved.hpp"
#include "game/core/money_system.hpp"
#include "run_fixture.hpp"

using Core::EvolutionForm;
using Core::GameState;
using Core::Mood;
using run_test::RunWorld;

namespace {

// The fixture's finish target is at z 85 (the partner stands at 86).
constexpr float TARGET_Z = 85;
// The time of a win is derived from this, so it must match the clip in the fixture.
constexpr float KISS_LENGTH = 1.5f;  // the partner's Kissing clip

// The middle of a form's band, away from rounding at the edges: Knight is 3, so (3 + 0.5) / 6 is
// about 0.583.
float RateOf(EvolutionForm f) { return (static_cast<float>(f) + 0.5f) / 6; }

// The listeners capture this object and add to its members, so it must outlive the events of its
// own world.
struct FinishWorld : RunWorld {
    std::vector<std::pair<GameState, double>> states;
    std::vector<Mood> moods;
    int kisses = 0;
    double finishAt = 0;

    void Ready(eng::Json doc, EvolutionForm character, EvolutionForm partner) {
        // The partner's form is written into the document and so has to be set before Build; the
        // character's is set later through the rate.
        run_test::ObjectNamed(doc, "Beloved")["components"]["Beloved"]["evolutionForm"] =
            eng::EnumName(partner);
        Build(doc);
        Settle();
        // Added after Settle, so states set while the level settles are not in the record.
        Core::GameManager::Instance()->OnStateChanged.Add([this](GameState s) {
            states.push_back({s, world.time.time});
        });
        Player().OnEmotionsDisplayed.Add([this](Mood m) { moods.push_back(m); });
        Player().OnStartKissing.Add([this] { ++kisses; });
        Player().SetEvolutionRate(RateOf(character));
        world.Step(1.0f);  // the change of form is over
    }
    void Finish() {
        SetState(GameState::Finish);
        // No step runs inside SetState, so this is also the game time at which Finish was set.
        finishAt = world.time.time;
    }
    // Seconds from Finish to the last state set.
    std::optional<double> EndAfter(GameState s) {
        // The first record of the state is the one used, and a state that was never set gives an
        // empty result, which tests use to show that something did not happen.
        for (auto& [state, t] : states)
            if (state == s) return t - finishAt;
        return std::nullopt;
    }
    int Money() { return Core::MoneySystem::Instance()->Money(); }
    const eng::Animator& AnimatorOf(const std::string& path) {
        if (path == "Beloved") return *Find<Core::Beloved>().Owner().GetComponent<eng::Animator>();
        return *Object(path).GetComponent<eng::Animator>();
    }
    // Counts requests since the world was made, not just since Finish.
    int Haptics(eng::HapticKind kind) {
        int n = 0;
        for (auto& r : world.haptics.Requests()) n += r.kind == kind;
        return n;
    }
};

}  // namespace

// Knight against Knight is distance 0: Love and 300 coins. Gentleman and Classical lie one step to
// either side: NotBad and 100. Two steps, as from Classical to Gentleman, is already Sadness with
// no coins, the same as the full five.
TEST(RunFinish, FormDistanceDecidesTheEnding) {
    struct Case {
        EvolutionForm character, partner;
        Mood mood;
        int coins;
        GameState end;
        double endAfter;
    };
    // 2.1 + 0.8 * 1.5 = 3.3 s, so the win comes before the kiss clip has run out. The sad ending
    // comes at 2.26 s, and the five seconds stepped below cover both.
    const double kissEnd = 2.1 + 0.8 * KISS_LENGTH;
    const Case cases[] = {
        {EvolutionForm::Knight, EvolutionForm::Knight, Mood::Love, 300, GameState::Win, kissEnd},
        {EvolutionForm::Knight, EvolutionForm::Gentleman, Mood::NotBad, 100, GameState::Win,
         kissEnd},
        {EvolutionForm::Knight, EvolutionForm::Classical, Mood::NotBad, 100, GameState::Win,
         kissEnd},
        {EvolutionForm::Ape, EvolutionForm::Hipster, Mood::Sadness, 0, GameState::Lose, 1.26 + 1},
        {EvolutionForm::Hipster, EvolutionForm::Ape, Mood::Sadness, 0, GameState::Lose, 1.26 + 1},
        {EvolutionForm::Classical, EvolutionForm::Gentleman, Mood::Sadness, 0, GameState::Lose,
         1.26 + 1},
    };
    for (const Case& c : cases) {
        const std::string what = eng::EnumName(c.character) + " meets " + eng::EnumName(c.partner);
        FinishWorld w;
        w.Ready(run_test::ReadFixture("level.json"), c.character, c.partner);
        const int before = w.Money();
        w.Finish();
        w.world.Step(5.0f);
        EXPECT_EQ(w.moods, std::vector<Mood>{c.mood}) << what;
        EXPECT_EQ(w.Money() - before, c.coins) << what;
        auto end = w.EndAfter(c.end);
        ASSERT_TRUE(end) << what;
        EXPECT_NEAR(*end, c.endAfter, 2.0 / 60) << what;
        EXPECT_EQ(w.states.back().first, c.end) << what;
        const bool won = c.end == GameState::Win;
        EXPECT_EQ(w.kisses, won ? 1 : 0) << what;
        EXPECT_EQ(w.Haptics(eng::HapticKind::Success), won ? 1 : 0) << what;
        EXPECT_EQ(w.AnimatorOf("Beloved").CurrentState(), won ? "Hugging" : "Angry") << what;
        // Body and upper body have separate animators; on a win the lower one plays Win while the
        // upper one hugs.
        EXPECT_EQ(w.AnimatorOf("Player/Body").CurrentState(), won ? "Win" : "Lose") << what;
        EXPECT_EQ(w.AnimatorOf("Player/Upper").CurrentState(), won ? "Hugging" : "Lose") << what;
    }
}

// The stop is at 0.96 of the target: 85 * 0.96 = 81.6. The character is short of it after 1.0 s,
// there by 1.3 s, and must not creep on during the next two seconds.
TEST(RunFinish, SadCharacterStopsShortOfTheTarget) {
    FinishWorld w;
    w.Ready(run_test::ReadFixture("level.json"), EvolutionForm::Ape, EvolutionForm::Hipster);
    w.Finish();
    w.world.Step(1.0f);
    EXPECT_LT(w.Player().GetTransform().Position().z, TARGET_Z * 0.96f) << "still walking";
    w.world.Step(0.3f);
    EXPECT_NEAR(w.Player().GetTransform().Position().z, TARGET_Z * 0.96f, 1e-3);
    w.world.Step(2.0f);
    EXPECT_NEAR(w.Player().GetTransform().Position().z, TARGET_Z * 0.96f, 1e-3);
}

TEST(RunFinish, HipsterGlidesWhereOthersWalk) {
    for (EvolutionForm f : {EvolutionForm::Hipster, EvolutionForm::Knight}) {
        FinishWorld w;
        w.Ready(run_test::ReadFixture("level.json"), f, f);
        w.Finish();
        w.world.Step(0.5f);
        const bool walks = f != EvolutionForm::Hipster;
        // Compares two truth values, so one line demands Walking for the Knight and forbids it for
        // the Hipster.
        EXPECT_EQ(w.AnimatorOf("Player/Body").CurrentState() == "Walking", walks)
            << eng::EnumName(f);
        EXPECT_EQ(w.Player().CurrentAnimation() == Core::AnimationType::Walking, walks)
            << eng::EnumName(f);
        w.world.Step(2.0f);
        EXPECT_NEAR(w.Player().GetTransform().Position().z, TARGET_Z, 1e-3) << "arrived";
    }
}

// A missing clip has length 0, so the wait of 0.8 times the length vanishes and the win comes at
// 2.1 s instead of 3.3 s.
TEST(RunFinish, KissWithoutAClipHugsAtOnce) {
    FinishWorld w;
    eng::Json doc = run_test::ReadFixture("level.json");
    run_test::ObjectNamed(doc, "Beloved")["components"]["Animator"]["controller"] = "no_kiss_clip";
    eng::LogCapture log;
    w.Ready(doc, EvolutionForm::Knight, EvolutionForm::Knight);
    w.Finish();
    w.world.Step(3.0f);
    EXPECT_TRUE(log.Contains("Kissing not found!!!"));
    auto end = w.EndAfter(GameState::Win);
    ASSERT_TRUE(end);
    EXPECT_NEAR(*end, 2.1, 2.0 / 60);
}

// With only the body's wrapper listed, the ending breaks off after the kiss is announced: an error
// names the field and the state stays Finish.
TEST(RunFinish, TooFewAnimationWrappersNeverWin) {
    FinishWorld w;
    eng::Json doc = run_test::ReadFixture("level.json");
    run_test::PlayerFields(doc)["animationControllers"] = {"#player/Body"};
    eng::LogCapture log;
    w.Ready(doc, EvolutionForm::Knight, EvolutionForm::Knight);
    w.Finish();
    w.world.Step(5.0f);
    EXPECT_EQ(w.kisses, 1) << "the kiss is announced before the wrapper is needed";
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "animationControllers"));
    EXPECT_FALSE(w.EndAfter(GameState::Win));
    EXPECT_EQ(w.State(), GameState::Finish);
}

// The second Die must not set Lose again, but it does request another failure buzz.
TEST(RunFinish, DyingTwiceLosesOnceAndBuzzesTwice) {
    FinishWorld w;
    w.Ready(run_test::ReadFixture("level.json"), EvolutionForm::Knight, EvolutionForm::Knight);
    w.SetState(GameState::Playing);
    w.Player().Die();
    w.Player().Die();
    int loses = 0;
    for (auto& [s, t] : w.states) loses += s == GameState::Lose;
    EXPECT_EQ(loses, 1);
    EXPECT_EQ(w.Haptics(eng::HapticKind::Failure), 2);
    EXPECT_EQ(w.AnimatorOf("Player/Body").CurrentState(), "Dying");
    EXPECT_EQ(w.AnimatorOf("Player/Upper").CurrentState(), "Dying");
    const glm::vec3 at = w.Player().GetTransform().Position();
    w.world.Step(1.0f);
    EXPECT_EQ(w.Player().GetTransform().Position(), at) << "a dead character does not run on";
}

TEST(RunFinish, PickupEffectGoesHalfASecondAfterItsDuration) {
    FinishWorld w;
    w.Ready(run_test::ReadFixture("level.json"), EvolutionForm::Knight, EvolutionForm::Knight);
    w.Player().PlayEffectOnPickUpCollectable(true, {1, 2, 30});
    // Searches anew on each call, because a kept pointer could outlive the object. IsAlive leaves
    // out objects that are destroyed but still listed.
    auto effect = [&]() -> eng::SceneObject* {
        for (auto& o : w.world.Objects())
            if (o->Name() == "RunEffect" && o->IsAlive()) return o.get();
        return nullptr;
    };
    ASSERT_NE(effect(), nullptr);
    EXPECT_EQ(effect()->GetTransform().Position(), glm::vec3(1, 2, 30));
    // The effect goes at 0.7 + 0.5 = 1.2 s, so it is still there at 1.1 s and gone at 1.25 s.
    w.world.Step(1.1f);  // duration 0.7 + 0.5
    EXPECT_NE(effect(), nullptr);
    w.world.Step(0.15f);
    EXPECT_EQ(effect(), nullptr);
}

TEST(RunFinish, MissingPickupEffectIsLoggedNotThrown) {
    FinishWorld w;
    eng::Json doc = run_test::ReadFixture("level.json");
    run_test::PlayerFields(doc)["negativeCollectablePsPrefab"] = nullptr;
    w.Ready(doc, EvolutionForm::Knight, EvolutionForm::Knight);
    // Opened after Ready, so the error has to come from the pickup call and not from loading the
    // level with a null prefab.
    eng::LogCapture log;
    EXPECT_NO_THROW(w.Player().PlayEffectOnPickUpCollectable(false, {0, 0, 10}));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "negative"));
}
