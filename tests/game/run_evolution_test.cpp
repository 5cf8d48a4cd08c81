/*
 * Checks how the evolution rate, a number from 0 to 1, picks one of six forms and how the
 * character changes between them. A written rate is clamped, turned into a band of one sixth, and
 * announced to listeners after the form has been updated. The first change of form is applied at
 * once; later ones cross-dissolve the old and new meshes over half a second and adjust the height
 * for some forms. EvoWorld reads the result back from the scene: which meshes are active, how far
 * each is dissolved, and how high the character stands. A rate of 0 ends the level without
 * changing the form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/render/render.hpp"
#include "run_fixture.hpp"

using Core::AnimationType;
using Core::EvolutionForm;
using Core::GameState;
using run_test::RunWorld;

namespace {

// Indexed by the enum's number, so the order must match EvolutionForm. The names are also the
// scene objects' names, with Extra added for the second mesh.
const char* const FORMS[] = {"Ape", "CroMagnon", "Classical", "Knight", "Gentleman", "Hipster"};

// Rates inside each band (checked against single-precision division by 1/6).
constexpr float APE = 0.1f, CLASSICAL = 0.4f, KNIGHT = 0.55f, GENTLEMAN = 0.7f, HIPSTER = 0.9f;

// Ready must run before any other helper, since they all look up objects of the built level.
struct EvoWorld : RunWorld {
    void Ready(const eng::Json& doc = run_test::ReadFixture("level.json")) {
        Build(doc);
        Frame();  // the starting rate is written before the first frame
    }
    Core::Player& P() { return Player(); }
    bool Main(EvolutionForm f) {
        return Object(std::string("Player/") + FORMS[int(f)]).ActiveSelf();
    }
    bool Extra(EvolutionForm f) {
        return Object(std::string("Player/") + FORMS[int(f)] + "Extra").ActiveSelf();
    }
    float Dissolve(EvolutionForm f) {
        auto* r = Object(std::string("Player/") + FORMS[int(f)]).GetComponent<eng::MeshRenderer>();
        return r->GetMaterial().GetFloat(eng::Material::PropertyToID("DissolveAmount"), -1);
    }
    // Which forms have their main mesh switched on.
    std::vector<EvolutionForm> Shown() {
        // A form counts when either of its meshes is on, so a list with one entry also shows that
        // no other form left its extra mesh behind.
        std::vector<EvolutionForm> out;
        for (int f = 0; f < 6; ++f)
            if (Main(EvolutionForm(f)) || Extra(EvolutionForm(f))) out.push_back(EvolutionForm(f));
        return out;
    }
    float Y() { return P().GetTransform().Position().y; }
};

}  // namespace

// The starting rate 0.25 gives 0.25 * 6 = 1.5, which is band 1, CroMagnon. The trace is opened
// before the world so that it catches this first write.
TEST(RunEvolution, StartingRateDressesTheFirstFormWithoutAnimation) {
    eng::TraceCapture trace;
    EvoWorld w;
    w.Ready();
    EXPECT_EQ(w.P().CurrentEvolutionForm, EvolutionForm::CroMagnon);
    EXPECT_EQ(w.Shown(), std::vector<EvolutionForm>{EvolutionForm::CroMagnon});
    EXPECT_TRUE(w.Extra(EvolutionForm::CroMagnon));
    EXPECT_EQ(w.Dissolve(EvolutionForm::CroMagnon), 0);
    EXPECT_EQ(w.Y(), 0);
    auto rates = trace.Of("rate");
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_FLOAT_EQ(rates[0]["rate"].get<float>(), 0.25f);
    EXPECT_EQ(rates[0]["form"], "CroMagnon");
    auto forms = trace.Of("form");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]["from"], "Ape");
    EXPECT_EQ(forms[0]["to"], "CroMagnon");

    // From now on changes are animated: the next form fades in.
    w.P().SetEvolutionRate(CLASSICAL);
    // The fade starts with 0.1 s already counted: 1 - 0.1 / 0.5 = 0.8. The unanimated first change
    // left its form at 0.
    EXPECT_FLOAT_EQ(w.Dissolve(EvolutionForm::Classical), 0.8f);
}

// A rate of 0.1 gives band 0, the form the character already has, so nothing is switched and all
// six forms stay as the scene had them. The next change is then the first one: no fade, and none
// of the 0.033 lift that Classical otherwise gets.
TEST(RunEvolution, StartingRateInTheFirstBandLeavesTheSceneUntilTheFirstChange) {
    EvoWorld w;
    eng::Json doc = run_test::ReadFixture("level.json");
    run_test::PlayerFields(doc)["startingEvolutionRate"] = APE;
    w.Ready(doc);
    EXPECT_EQ(w.Shown().size(), 6u) << "the scene's own visibility stays";
    w.P().SetEvolutionRate(CLASSICAL);
    EXPECT_EQ(w.Shown(), std::vector<EvolutionForm>{EvolutionForm::Classical}) << "applied at once";
    EXPECT_EQ(w.Dissolve(EvolutionForm::Classical), 0);
    EXPECT_EQ(w.Y(), 0) << "no height rule on the first form";
}

TEST(RunEvolution, StartingRateZeroKills) {
    EvoWorld w;
    eng::Json doc = run_test::ReadFixture("level.json");
    run_test::PlayerFields(doc)["startingEvolutionRate"] = 0;
    w.Ready(doc);
    EXPECT_EQ(w.State(), GameState::Lose);
}

TEST(RunEvolution, BandsFollowSinglePrecisionDivision) {
    struct Case {
        float rate;
        EvolutionForm form;
    };
    // The first row is the largest float below one sixth, so it and the second row stand on either
    // side of a band edge. At 1.0 the product is 6, one past the last band, and the result must
    // still be Hipster.
    const Case cases[] = {
        {std::nextafter(1.0f / 6, 0.0f), EvolutionForm::Ape},
        {1.0f / 6, EvolutionForm::CroMagnon},
        {CLASSICAL, EvolutionForm::Classical},
        {KNIGHT, EvolutionForm::Knight},
        {0.8333333f, EvolutionForm::Gentleman},  // 4.9999995 bands, not 5
        {5.0f / 6, EvolutionForm::Gentleman},
        {0.999f, EvolutionForm::Hipster},
        {1.0f, EvolutionForm::Hipster},
        {APE, EvolutionForm::Ape},
    };
    // One world serves all rows, so each form is reached from the one before it; the last row goes
    // back from Hipster to Ape.
    EvoWorld w;
    w.Ready();
    for (const Case& c : cases) {
        w.P().SetEvolutionRate(c.rate);
        EXPECT_EQ(w.P().CurrentEvolutionForm, c.form) << "rate " << c.rate;
    }
}

TEST(RunEvolution, EveryWriteIsClampedAndAnnouncedWithTheNewForm) {
    EvoWorld w;
    w.Ready();
    std::vector<std::pair<float, EvolutionForm>> seen;
    // The form is read inside the callback, so the recorded pairs prove it was already updated
    // when the rate was announced.
    w.P().OnEvolutionRateChanged.Add([&](float r) {
        seen.push_back({r, w.P().CurrentEvolutionForm});
    });
    eng::TraceCapture trace;

    w.P().SetEvolutionRate(1.3f);
    EXPECT_EQ(w.P().EvolutionRate(), 1.0f);
    w.P().SetEvolutionRate(0.95f);  // the same band: announced, no change of form
    // The trace was opened after Ready, so the starting change isn't counted; the one entry is
    // CroMagnon to Hipster.
    EXPECT_EQ(trace.Of("form").size(), 1u);
    w.P().SetEvolutionRate(-0.2f);
    EXPECT_EQ(w.P().EvolutionRate(), 0.0f);

    using P = std::pair<float, EvolutionForm>;
    EXPECT_EQ(seen, (std::vector<P>{{1.0f, EvolutionForm::Hipster},
                                    {0.95f, EvolutionForm::Hipster},
                                    {0.0f, EvolutionForm::Hipster}}));
    EXPECT_EQ(w.State(), GameState::Lose) << "a rate of 0 kills; the form stays";
}

// The new form goes from dissolved to solid while the old one does the opposite, held back by
// 0.15.
TEST(RunEvolution, ChangeCrossDissolvesAndSwitchesTheOldFormOff) {
    EvoWorld w;
    w.Ready();
    w.P().SetEvolutionRate(CLASSICAL);
    // At once: the old form keeps only its main mesh, the new one appears nearly dissolved.
    EXPECT_TRUE(w.Main(EvolutionForm::CroMagnon));
    EXPECT_FALSE(w.Extra(EvolutionForm::CroMagnon));
    EXPECT_TRUE(w.Main(EvolutionForm::Classical));
    EXPECT_TRUE(w.Extra(EvolutionForm::Classical));
    EXPECT_FLOAT_EQ(w.Dissolve(EvolutionForm::Classical), 1 - 0.1f / 0.5f);
    // 0.1 / 0.5 - 0.15 = 0.05, so the old form is still almost solid.
    EXPECT_FLOAT_EQ(w.Dissolve(EvolutionForm::CroMagnon), 0.1f / 0.5f - 0.15f);
    EXPECT_FLOAT_EQ(w.Y(), 0.033f) << "a classical figure stands a little higher";

    w.Frame();
    // One frame later about 0.117 s have passed: the new form is at 0.767 and the old one at
    // 0.083.
    const float elapsed = 0.1f + 1.0f / 60;
    EXPECT_FLOAT_EQ(w.Dissolve(EvolutionForm::Classical), 1 - elapsed / 0.5f);
    EXPECT_FLOAT_EQ(w.Dissolve(EvolutionForm::CroMagnon), elapsed / 0.5f - 0.15f);

    // Takes the fade past its half second. The old form must be off by then, and the new one keeps
    // the last value written during the fade, which is a little above 0.
    w.world.Step(0.5f);
    EXPECT_EQ(w.Shown(), std::vector<EvolutionForm>{EvolutionForm::Classical});
    EXPECT_GT(w.Dissolve(EvolutionForm::Classical), 0);
    EXPECT_LT(w.Dissolve(EvolutionForm::Classical), 0.05f);

    w.P().SetEvolutionRate(KNIGHT);
    EXPECT_NEAR(w.Y(), 0, 1e-6) << "and comes back down when it leaves the form";
}

// Heights are added and removed as steps, not set. From Classical, the Hipster stands at 0.033 +
// 0.2 = 0.233, and going back takes off only the 0.2, leaving 0.033; lifting for Classical again
// would give 0.066.
TEST(RunEvolution, HipsterRidesHigherAndStopsRunning) {
    struct Case {
        float via;  // form passed through before the Hipster
        float yAsHipster, yAfter;
    };
    const float hip = 0.2f, greek = 0.033f;
    for (const Case c : {Case{KNIGHT, hip, 0}, Case{CLASSICAL, greek + hip, greek}}) {
        EvoWorld w;
        w.Ready();
        w.Settle();
        w.SetState(GameState::Playing);  // running; no frame passes, so it stays in place
        w.P().SetEvolutionRate(c.via);
        // Measured after the intermediate form, so its own lift is part of the base.
        const float base = w.Y();
        w.P().SetEvolutionRate(HIPSTER);
        EXPECT_FLOAT_EQ(w.Y(), base + hip) << "via " << c.via;
        EXPECT_FLOAT_EQ(w.Y(), c.yAsHipster);
        EXPECT_EQ(w.P().CurrentAnimation(), AnimationType::Idle);
        w.P().SetEvolutionRate(c.via);
        EXPECT_NEAR(w.Y(), c.yAfter, 1e-6) << "only the Hipster rule applies on the way back";
        EXPECT_EQ(w.P().CurrentAnimation(), AnimationType::Running);
    }
}

TEST(RunEvolution, InterruptedChangeLeavesOnlyTheLatestForm) {
    struct Case {
        float first, second;
        EvolutionForm last;
    };
    // The second change goes on to a new form, back to the form that was fading out, or away from
    // a Hipster that had been raised.
    for (const Case c : {Case{CLASSICAL, KNIGHT, EvolutionForm::Knight},
                         Case{CLASSICAL, 0.25f, EvolutionForm::CroMagnon},
                         Case{HIPSTER, KNIGHT, EvolutionForm::Knight}}) {
        EvoWorld w;
        w.Ready();
        w.P().SetEvolutionRate(c.first);
        // Short enough to leave the first fade unfinished, since 0.1 s counted at the start plus
        // 0.1 s here is 0.2 of 0.5 s.
        w.world.Step(0.1f);
        w.P().SetEvolutionRate(c.second);
        EXPECT_EQ(w.P().CurrentEvolutionForm, c.last);
        // Longer than a whole fade, so a leftover of the interrupted one would have had time to
        // switch the wrong meshes.
        w.world.Step(1.0f);
        EXPECT_EQ(w.Shown(), std::vector<EvolutionForm>{c.last})
            << "from " << c.first << " to " << c.second;
        // The lifts of Classical and Hipster must be taken back even though their fades never
        // finished.
        EXPECT_NEAR(w.Y(), 0, 1e-6);
    }
}

TEST(RunEvolution, MissingFormIsAnErrorThatLeavesTheCharacterAsItWas) {
    EvoWorld w;
    eng::Json doc = run_test::ReadFixture("level.json");
    auto& shapes = run_test::PlayerFields(doc)["shapesByForm"];
    shapes.erase(3);  // Knight
    w.Ready(doc);
    eng::LogCapture log;
    w.P().SetEvolutionRate(KNIGHT);
    w.Frame();
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Knight")) << "the error names the form";
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Player")) << "and the object";
    EXPECT_EQ(w.P().CurrentEvolutionForm, EvolutionForm::CroMagnon);
    // The rate is stored even though the form could not follow, so the two disagree until the next
    // change that works.
    EXPECT_EQ(w.P().EvolutionRate(), KNIGHT);

    // The change starts from CroMagnon, the form still shown, so that is the mesh that must be
    // switched off.
    w.P().SetEvolutionRate(GENTLEMAN);
    EXPECT_EQ(w.P().CurrentEvolutionForm, EvolutionForm::Gentleman);
    w.world.Step(1.0f);
    EXPECT_TRUE(w.Main(EvolutionForm::Gentleman));
    EXPECT_FALSE(w.Main(EvolutionForm::CroMagnon));
}
