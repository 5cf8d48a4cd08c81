/*
 * Tests animator controllers from their JSON text to their behaviour in a running world. Parsing
 * and loading come first: a faulty document gives no controller and a list of problems with their
 * places, while a good one is loaded once and shared within a world. The state machine tests then
 * set triggers or call Play and step the world, because a trigger only waits until the next frame
 * takes its transition, whereas Play switches at once. The last tests build a controller from
 * scene text and check how SimpleAnimation keeps time without any clip.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"

using eng::Animator;
using eng::AnimatorController;
using eng::Json;

namespace {

// The macro must be a string literal, as it is joined with "/anim" at compile time. Tests then ask
// for controllers by bare name, such as "hero", without folder or extension.
eng::WorldConfig FixtureContent() {
    eng::WorldConfig config;
    config.contentRoots = {ERADASH_FIXTURES "/anim"};
    return config;
}

// One faulty document and the start of the problem line it must give.
struct ParseCase {
    const char* what;
    const char* doc;
    // Compared only as the beginning of the text after the file name, so a case may leave the end
    // open, as "not an object" does after "got".
    const char* problem;  // expected `path: message`
};

// A valid document with one fault spliced in, so each case shows one problem.
const ParseCase PARSE_CASES[] = {
    {"unknown target state",
     R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "A"}], "triggers": ["t"],
         "transitions": [{"from": "*", "to": "B", "trigger": "t"}]})",
     "/transitions/0/to: unknown state \"B\""},
    {"unknown source state",
     R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "A"}], "triggers": ["t"],
         "transitions": [{"from": "C", "to": "A", "trigger": "t"}]})",
     "/transitions/0/from: unknown state \"C\""},
    {"unknown trigger",
     R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "A"}], "triggers": ["t"],
         "transitions": [{"from": "*", "to": "A", "trigger": "jump"}]})",
     "/transitions/0/trigger: unknown trigger \"jump\""},
    {"state without clip", R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A"}]})",
     "/states/0: missing \"clip\""},
    {"state with unknown clip",
     R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "X"}]})",
     "/states/0/clip: unknown clip \"X\""},
    {"duplicate state",
     R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "A"}, {"name": "A", "clip": "A"}]})",
     "/states/1/name: duplicate state \"A\""},
    {"duplicate clip",
     R"({"clips": [{"name": "A", "length": 1}, {"name": "A", "length": 2}], "states": [{"name": "A", "clip": "A"}]})",
     "/clips/1/name: duplicate clip \"A\""},
    {"duplicate trigger",
     R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "A"}], "triggers": ["t", "t"]})",
     "/triggers/1: duplicate trigger \"t\""},
    {"negative length",
     R"({"clips": [{"name": "A", "length": -0.5}], "states": [{"name": "A", "clip": "A"}]})",
     "/clips/0/length: must not be negative"},
    {"zero length",
     R"({"clips": [{"name": "A", "length": 0}], "states": [{"name": "A", "clip": "A"}]})",
     "/clips/0/length: must be greater than 0"},
    {"length not a number",
     R"({"clips": [{"name": "A", "length": "long"}], "states": [{"name": "A", "clip": "A"}]})",
     "/clips/0/length: expected a number, got a string"},
    {"negative blend",
     R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "A"}], "triggers": ["t"],
         "transitions": [{"from": "*", "to": "A", "trigger": "t", "blend": -1}]})",
     "/transitions/0/blend: must not be negative"},
    {"unknown default state",
     R"({"defaultState": "Z", "clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "A"}]})",
     "/defaultState: unknown state \"Z\""},
    {"misspelt key",
     R"({"clips": [{"name": "A", "length": 1, "lopo": false}], "states": [{"name": "A", "clip": "A"}]})",
     "/clips/0/lopo: unknown key \"lopo\""},
    {"no states", R"({"clips": [], "states": []})",
     "/states: a controller needs at least one state"},
    {"any-state name taken",
     R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "*", "clip": "A"}]})",
     "/states/0/name: \"*\" stands for any state and cannot name one"},
    {"not an object", R"(["Idle"])", "/: expected an object, got"},
};

// Each document must give null and exactly one problem, so a fault that also sets off a second
// message fails here.
TEST(AnimatorController, ReportsEachFaultWithFileAndPath) {
    for (const ParseCase& c : PARSE_CASES) {
        eng::Problems problems;
        auto controller = AnimatorController::Parse(Json::parse(c.doc), "anim/test.json", problems);
        EXPECT_EQ(controller, nullptr) << c.what;
        // Fatal, because the first entry of the list is read just below.
        ASSERT_EQ(problems.Size(), 1u) << c.what << "\n" << problems.Report();
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // text begins with the expected file, path and message.
        EXPECT_EQ(
            problems.List()[0].ToString().rfind(std::string("anim/test.json: ") + c.problem, 0), 0u)
            << c.what << ": " << problems.List()[0].ToString();
    }
}

// The state and the clip have different names here, so the check shows that defaultState takes the
// name of the state, not that of its clip. A clip loops, a state runs at speed 1 and a transition
// blends over 0.1 s unless the document says otherwise.
TEST(AnimatorController, ReadsDefaultsOfAValidDocument) {
    eng::Problems problems;
    auto c = AnimatorController::Parse(
        Json::parse(
            R"({"clips": [{"name": "Wave", "length": 1.2}], "states": [{"name": "Waving", "clip": "Wave"}],
                        "triggers": ["Waving"], "transitions": [{"from": "*", "to": "Waving", "trigger": "Waving"}]})"),
        "anim/ok.json", problems);
    ASSERT_NE(c, nullptr) << problems.Report();
    EXPECT_EQ(c->defaultState, "Waving");  // the first state when none is named
    EXPECT_TRUE(c->clips[0].loop);
    EXPECT_EQ(c->states[0].speed, 1.0f);
    EXPECT_FLOAT_EQ(c->transitions[0].blend, 0.1f);
}

TEST(AnimatorController, LoadsOncePerWorldAndReportsEveryProblemOfAFile) {
    eng::World world(FixtureContent());
    std::string error;
    auto hero = AnimatorController::LoadAsset(world, "hero", error);
    ASSERT_NE(hero, nullptr) << error;
    EXPECT_EQ(hero->name, "hero");
    // Compares pointers: the second load has to return the very same controller, not an equal
    // copy.
    EXPECT_EQ(AnimatorController::LoadAsset(world, "hero", error), hero);

    // Emptied before each further load, so that the text checked afterwards can only come from
    // that call.
    error.clear();
    EXPECT_EQ(AnimatorController::LoadAsset(world, "broken", error), nullptr);
    // Loading does not stop at the first fault. All three are listed in one text, one per line, in
    // the order clips, states, transitions.
    EXPECT_EQ(error,
              "anim/broken.json: /clips/0/length: must not be negative\n"
              "anim/broken.json: /states/1: missing \"clip\"\n"
              "anim/broken.json: /transitions/0/to: unknown state \"Running\"");

    struct Bad {
        const char* name;
        const char* message;
    };
    // The name is checked before any file is looked for. "../anim/hero" would lead back to the
    // existing hero file if it were simply joined to a path, yet it is refused as a name, and so
    // is an empty one. For "syntax" only the file is expected in the message, as the rest is the
    // JSON parser's own wording.
    const Bad bad[] = {
        {"missing", "no animator controller named \"missing\""},
        {"../anim/hero", "is not an animator controller name"},
        {"", "is not an animator controller name"},
        {"syntax", "anim/syntax.json"},
    };
    for (const Bad& b : bad) {
        error.clear();
        EXPECT_EQ(AnimatorController::LoadAsset(world, b.name, error), nullptr) << b.name;
        EXPECT_NE(error.find(b.message), std::string::npos) << b.name << ": " << error;
    }
}

// Reads the game's own content instead of test files, so renaming a state, clip or trigger there
// breaks this test. Both controllers must offer the same ten names.
TEST(AnimatorController, GameControllersCarryEveryAnimationName) {
    eng::WorldConfig config;
    config.contentRoots = {ERADASH_SOURCE_CONTENT};
    eng::World world(config);
    const char* names[] = {"Idle", "Running", "Walking", "Kissing", "Dying",
                           "Win",  "Lose",    "Angry",   "Waving",  "Hugging"};
    for (const char* file : {"character", "beloved"}) {
        std::string error;
        auto c = AnimatorController::LoadAsset(world, file, error);
        ASSERT_NE(c, nullptr) << error;
        for (const char* n : names) {
            const eng::AnimState* s = c->FindState(n);
            ASSERT_NE(s, nullptr) << file << " has no state " << n;
            // State and clip share one name, so a single word finds either of them.
            EXPECT_EQ(s->clip, n) << file;
            ASSERT_NE(c->FindClip(n), nullptr) << file << " has no clip " << n;
        }
        // Five of the ten names must also work as triggers.
        for (const char* t : {"Idle", "Running", "Walking", "Waving", "Hugging"}) {
            EXPECT_TRUE(c->HasTrigger(t)) << file << " has no trigger " << t;
            // Only a transition from "*" counts, with target and trigger both equal to the name.
            // One that leaves a single named state would not make the animation reachable from
            // everywhere.
            bool reachable = false;
            for (const auto& tr : c->transitions)
                reachable |= tr.from == "*" && tr.to == t && tr.trigger == t;
            EXPECT_TRUE(reachable) << file << ": trigger " << t << " leads nowhere";
        }
        // These two play once and hold their end. The loop above has already stopped the test if
        // either clip is missing, so the pointers can be followed here.
        EXPECT_FALSE(c->FindClip("Kissing")->loop);
        EXPECT_FALSE(c->FindClip("Dying")->loop);
    }
}

// Gives each test a fresh world with one object, "Hero", that plays the "hero" controller from its
// default state. Log and trace checks rely on that object name.
class AnimatorTest : public ::testing::Test {
protected:
    // Comes before hero, whose initialiser already uses it.
    eng::World world{FixtureContent()};
    eng::SceneObject* hero = world.CreateObject("Hero");
    Animator* anim = nullptr;

    void SetUp() override {
        std::string error;
        auto controller = AnimatorController::LoadAsset(world, "hero", error);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use anim
        // without checking it.
        ASSERT_NE(controller, nullptr) << error;
        anim = hero->AddComponent<Animator>();
        anim->SetController(controller);
    }
    // Steps of 1/60 s, so Frames(6) is 0.1 s and Frames(60) is one second.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60);
    }
};

TEST_F(AnimatorTest, TriggerIsConsumedOnceAndBlends) {
    EXPECT_EQ(anim->CurrentState(), "Idle");
    EXPECT_EQ(anim->BlendWeight(), 1.0f);
    anim->SetTrigger("Running");
    EXPECT_EQ(anim->CurrentState(), "Idle");  // transitions are taken in Update
    Frames(1);
    EXPECT_EQ(anim->CurrentState(), "Running");
    EXPECT_EQ(anim->PreviousState(), "Idle");
    EXPECT_FALSE(anim->IsTriggerSet("Running"));
    EXPECT_GT(anim->BlendWeight(), 0.0f);
    EXPECT_LT(anim->BlendWeight(), 1.0f);
    // The frame that takes the transition also moves the new state on by its own time: 1/60 s at
    // speed 2 is 2/60 s, not 0.
    EXPECT_NEAR(anim->StateTime(), 2.0f / 60, 1e-5f);  // the state's speed is 2
    ASSERT_NE(anim->CurrentClip(), nullptr);
    EXPECT_EQ(anim->CurrentClip()->name, "Running");
    // With the frame above this makes 13/60 s, about 0.22 s, by which time the blend has run out
    // and the weight stands at exactly 1.
    Frames(12);
    EXPECT_EQ(anim->BlendWeight(), 1.0f);

    // Consumed: leaving the state does not bring the trigger back.
    anim->Play("Idle");
    // A trigger left set would lead out of Idle into Running again during these frames.
    Frames(3);
    EXPECT_EQ(anim->CurrentState(), "Idle");
}

// The reset comes before any frame has run, so no update gets to see the trigger. Two frames show
// that nothing was merely put off.
TEST_F(AnimatorTest, ResetTriggerCancelsAnUnconsumedTrigger) {
    anim->SetTrigger("Running");
    anim->ResetTrigger("Running");
    Frames(2);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    EXPECT_FALSE(anim->IsTriggerSet("Running"));
}

// A transition from "*" to the state already playing is neither taken nor dropped. Twelve frames
// give a state time of 0.2 s, where a restart half-way would have left 0.1 s.
TEST_F(AnimatorTest, AnyStateTransitionIntoTheCurrentStateWaits) {
    Frames(6);
    anim->SetTrigger("Idle");
    Frames(6);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    EXPECT_NEAR(anim->StateTime(), 0.2f, 1e-4f);  // not restarted
    EXPECT_TRUE(anim->IsTriggerSet("Idle"));
    // Still set: it fires once another state is current.
    anim->Play("Dying");
    Frames(1);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    EXPECT_EQ(anim->PreviousState(), "Dying");
    EXPECT_FALSE(anim->IsTriggerSet("Idle"));
}

// An unmatched trigger stays set until its state comes up. Once Running is entered, both ends of
// the chain are ready, but the second step waits for the next frame, so Running is current for one
// update before Walking follows.
TEST_F(AnimatorTest, NamedTransitionOnlyFromItsStateAndOnePerUpdate) {
    anim->SetTrigger("Slow");
    Frames(1);
    EXPECT_EQ(anim->CurrentState(), "Idle");  // "Slow" leads out of Running only
    EXPECT_TRUE(anim->IsTriggerSet("Slow"));
    anim->SetTrigger("Running");
    Frames(1);
    EXPECT_EQ(anim->CurrentState(), "Running");
    Frames(1);
    EXPECT_EQ(anim->CurrentState(), "Walking");
    EXPECT_EQ(anim->PreviousState(), "Running");
}

TEST_F(AnimatorTest, PlayJumpsAtOnceAndLeavesTriggersAlone) {
    // Created before the calls, so that it records both the trigger and the jump.
    eng::TraceCapture trace;
    anim->SetTrigger("Running");
    anim->Play("Dying");
    EXPECT_EQ(anim->CurrentState(), "Dying");
    EXPECT_EQ(anim->StateTime(), 0.0f);
    EXPECT_EQ(anim->BlendWeight(), 1.0f);
    EXPECT_TRUE(anim->IsTriggerSet("Running"));
    auto events = trace.Of("anim");
    // Fatal, because the two entries are read by index below.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["object"], "Hero");
    EXPECT_EQ(events[0]["trigger"], "Running");
    EXPECT_EQ(events[1]["play"], "Dying");
    // The trigger set before the jump is still waiting, so the next frame takes it and leaves
    // Dying after a single update.
    Frames(1);
    EXPECT_EQ(anim->CurrentState(), "Running");
}

TEST_F(AnimatorTest, UnknownNamesAreWarnedAboutAndChangeNothing) {
    eng::LogCapture log;
    eng::TraceCapture trace;
    anim->SetTrigger("Fly");
    anim->Play("Fly");
    // The second argument is the layer. "Running" is a known state, so it is the layer number
    // alone that draws the warning and keeps the state from changing.
    anim->Play("Running", 1);
    Frames(1);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "Hero: Animator has no trigger \"Fly\""));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "Hero: Animator has no state \"Fly\""));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "layer 1"));
    // Refused calls leave no trace events either, so the trace shows only requests that had an
    // effect.
    EXPECT_TRUE(trace.Of("anim").empty());
}

// Thirty frames at scale 0 add nothing. Sixty frames at scale 0.5 are one real second and half a
// second of state time.
TEST_F(AnimatorTest, StateTimeFollowsScaledTime) {
    world.time.timeScale = 0;
    Frames(30);
    EXPECT_EQ(anim->StateTime(), 0.0f);
    world.time.timeScale = 0.5f;
    Frames(60);
    EXPECT_NEAR(anim->StateTime(), 0.5f, 1e-4f);
}

// The controller is loaded while the scene is being built, so a broken one makes the build fail
// before anything is committed. The report then holds both the scene file and the place within the
// controller file.
TEST(AnimatorScene, ControllerComesFromTheSceneFile) {
    // Has to come before the scene text is built, which refers to the Animator by its type name.
    eng::RegisterAnimTypes();
    eng::World world(FixtureContent());
    auto ok = eng::BuildSceneDocument(
        world,
        Json::parse(
            R"({"objects": [{"name": "Hero", "components": {"Animator": {"controller": "hero"}}}]})"),
        "scenes/test.json");
    ASSERT_TRUE(ok.Ok()) << ok.problems.Report();
    auto roots = world.Commit(std::move(ok), nullptr, nullptr);
    auto* anim = roots.at(0)->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->CurrentState(), "Idle");

    auto bad = eng::BuildSceneDocument(
        world,
        Json::parse(
            R"({"objects": [{"name": "Hero", "components": {"Animator": {"controller": "broken"}}}]})"),
        "scenes/test.json");
    ASSERT_FALSE(bad.Ok());
    std::string report = bad.problems.Report();
    EXPECT_NE(report.find("scenes/test.json"), std::string::npos) << report;
    EXPECT_NE(report.find("anim/broken.json: /transitions/0/to: unknown state \"Running\""),
              std::string::npos)
        << report;
}

// Works in a world without content: with only a length and no clip, the component is a plain
// timer. Two of them sit on one object and run independently of each other.
TEST(SimpleAnimation, PlaysStopsAndLoops) {
    eng::World world;
    auto* o = world.CreateObject("Flag");
    auto* loop = o->AddComponent<eng::SimpleAnimation>();
    // Set after creation but before the first frame, while the animation is already playing at
    // time 0.
    loop->length = 0.5f;
    EXPECT_TRUE(loop->IsPlaying());  // play on create
    auto* once = o->AddComponent<eng::SimpleAnimation>();
    once->length = 0.5f;
    once->loop = false;
    for (int i = 0; i < 48; ++i) world.Frame(1.0f / 60);  // 0.8 s
    EXPECT_TRUE(loop->IsPlaying());
    // 0.8 s wraps once past the 0.5 s length and leaves 0.3 s. The one that does not loop stops by
    // itself and keeps its time at exactly 0.5.
    EXPECT_NEAR(loop->Time(), 0.3f, 1e-3f);
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_EQ(once->Time(), 0.5f);
    // Stop goes back to time 0, unlike running out, which leaves the time at the end. The frame
    // after it shows that a stopped animation does not move on.
    loop->Stop();
    EXPECT_FALSE(loop->IsPlaying());
    EXPECT_EQ(loop->Time(), 0.0f);
    world.Frame(1.0f / 60);
    EXPECT_EQ(loop->Time(), 0.0f);
    // Playing again after the end starts from 0, so one frame later the time is 1/60 s and not
    // something past 0.5.
    once->Play();
    world.Frame(1.0f / 60);
    EXPECT_TRUE(once->IsPlaying());
    EXPECT_NEAR(once->Time(), 1.0f / 60, 1e-5f);
}

}  // namespace
