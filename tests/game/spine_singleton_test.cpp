// Singletons, the delayed call, the scene-name lookup, DontDestroy and GameTimer.
#include <gtest/gtest.h>

#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/utils/dont_destroy.hpp"
#include "game/utils/game_timer.hpp"
#include "game/utils/singleton.hpp"
#include "game/utils/util.hpp"

namespace spinetest {

// Counts its own lifecycle calls, so a test can tell how far any one copy got: createSteps shows
// that the derived OnCreate ran to its end, starts that OnStart was reached.
class SpineService : public Utils::Singleton<SpineService> {
public:
    int createSteps = 0;
    int starts = 0;
    void OnCreate() override {
        // The base step comes first because it decides whether this copy registers or is condemned
        // as a duplicate. It returns normally either way, so code after it also runs on a
        // condemned copy and must not assume that this copy is the registered one.
        Singleton::OnCreate();
        ++createSteps;  // the derived step, after the base one
    }
    void OnStart() override { ++starts; }
    static void Reflect(eng::TypeBuilder<SpineService>& t) { ReflectSingleton(t); }
};

// Never registered with the type registry.
class UnlistedService : public Utils::Singleton<UnlistedService> {};

// Asks for the service while the scene is still being created.
class SpineAsker : public eng::Component {
public:
    // Keeps the answer received during OnCreate, so the test can compare it with the copy that
    // ends up registered.
    SpineService* got = nullptr;
    void OnCreate() override { got = SpineService::Instance(); }
};

// Has no behaviour of its own. It serves as a witness that a whole object was destroyed, and as a
// plain owner for delayed calls.
struct Marker : eng::Component {};

}  // namespace spinetest

using spinetest::SpineService;

namespace {

// Gives each test its own world, so objects and the registered singleton do not carry over from
// one test to the next.
class SpineSingleton : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is global and outlives the fixture's world. When several tests run in one
        // process the types are already there, so each is looked up before it is registered.
        auto& r = eng::TypeRegistry::Global();
        if (!r.Find<SpineService>()) r.RegisterComponent<SpineService>("SpineTest.SpineService");
        if (!r.Find<spinetest::SpineAsker>())
            r.RegisterComponent<spinetest::SpineAsker>("SpineTest.SpineAsker");
    }
    eng::World world;
};

// The object takes the short class name, not the "SpineTest.SpineService" under which the type is
// registered. UnlistedService shows that the name does not depend on registration at all.
TEST_F(SpineSingleton, InstanceCreatesAnObjectNamedAfterTheType) {
    SpineService* s = SpineService::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name(), "SpineService");
    EXPECT_EQ(s->createSteps, 1);
    EXPECT_EQ(SpineService::Instance(), s);
    // Checked before UnlistedService is asked for, since that call adds a second object to the
    // same world.
    EXPECT_EQ(world.Objects().size(), 1u);
    EXPECT_FALSE(s->Owner().Persistent()) << "a created instance has only its defaults";
    EXPECT_EQ(spinetest::UnlistedService::Instance()->Name(), "UnlistedService");
}

TEST_F(SpineSingleton, InstanceFindsOneAlreadyInTheScene) {
    eng::SceneObject* o = world.CreateObject("Placed");
    auto* placed = o->AddComponent<SpineService>();
    // The object keeps the name "Placed", so finding goes by component type and not by object
    // name.
    EXPECT_EQ(SpineService::Instance(), placed);
    EXPECT_EQ(world.Objects().size(), 1u);
}

TEST_F(SpineSingleton, DuplicateDestroysItsWholeObjectAfterFinishingItsOnCreate) {
    // The original has to exist before the second copy is added, otherwise the copy on "Dup" would
    // register itself and nothing would be condemned.
    SpineService* first = SpineService::Instance();
    eng::SceneObject* dupObject = world.CreateObject("Dup");
    auto* marker = dupObject->AddComponent<spinetest::Marker>();
    auto* dup = dupObject->AddComponent<SpineService>();
    EXPECT_EQ(dup->createSteps, 1) << "the derived step ran on the condemned duplicate";
    EXPECT_TRUE(dupObject->DestroyRequested());
    // Refs are taken while both components are still alive. After the frame the raw pointers
    // dangle, while a Ref can still be tested and reads false once its target is gone.
    eng::Ref<SpineService> dupRef(dup);
    eng::Ref<spinetest::Marker> markerRef(marker);
    // Destruction is only requested during AddComponent. The frame carries it out, which is why
    // dup could still be read above.
    world.Frame(0.01f);
    EXPECT_FALSE(dupRef);
    EXPECT_FALSE(markerRef) << "the whole object goes, not only the component";
    EXPECT_EQ(SpineService::Instance(), first);
    EXPECT_EQ(first->starts, 1);
    EXPECT_EQ(first->createSteps, 1);
}

TEST_F(SpineSingleton, CondemnedDuplicateNeverStarts) {
    SpineService::Instance();
    // Lets the original start in a frame of its own, so the next frame concerns the duplicate
    // alone.
    world.Frame(0.01f);
    auto* dup = world.CreateObject("Dup")->AddComponent<SpineService>();
    // -1 means that the hook has not run yet. Ending at 0 therefore proves two things: the hook
    // ran, and the duplicate had not started by then.
    int startsSeen = -1;
    world.AddPhaseHook(eng::Phase::AfterFrame, [&] {
        if (startsSeen < 0) startsSeen = dup->starts;
    });
    world.Frame(0.01f);
    EXPECT_EQ(startsSeen, 0);
}

TEST_F(SpineSingleton, DestroyedInstanceCountsAsAbsent) {
    SpineService* first = SpineService::Instance();
    world.Destroy(&first->Owner());
    world.Frame(0.01f);
    // Registered reports the current copy without creating one. Instance would make a new object
    // here and hide the absence.
    EXPECT_EQ(SpineService::Registered(), nullptr);
    eng::SceneObject* next = world.CreateObject("Next");
    auto* second = next->AddComponent<SpineService>();
    EXPECT_EQ(SpineService::Registered(), second);
    // A condemned copy would be removed by this frame, so the Ref still being valid afterwards
    // shows that no destroy was pending.
    world.Frame(0.01f);
    EXPECT_TRUE(eng::Ref<SpineService>(second)) << "the new copy registered itself and stays";
}

// If another component asks first, Instance finds the service and registers it before its own
// OnCreate. That OnCreate then has nothing left to register and skips the dontDestroy step, so the
// object stays under Holder and is not persistent.
TEST_F(SpineSingleton, DontDestroyAppliesOnlyWhenOnCreateRegisters) {
    struct Case {
        bool asker;
        bool persistent;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        // A world per case keeps a service made persistent in the first case from being found in
        // the second.
        eng::World w;
        eng::Json doc = eng::Json::parse(R"({"objects": [
            {"name": "Asker", "components": {}},
            {"name": "Holder", "children": [
                {"name": "Service", "components": {"SpineService": {"dontDestroy": true}}}]}
        ]})");
        // Asker stands before Holder in the document, so its OnCreate runs before the service's.
        // The empty object adds the component with default fields.
        if (c.asker) doc["objects"][0]["components"]["SpineAsker"] = eng::Json::object();
        eng::BuildResult built = eng::BuildSceneDocument(w, doc, "test.json");
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        w.Commit(std::move(built), nullptr, nullptr);
        SpineService* s = SpineService::Registered();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Name(), "Service");
        EXPECT_EQ(s->Owner().Persistent(), c.persistent) << "asked first: " << c.asker;
        // Both sides are booleans: a kept service must have no parent, and one that is not kept
        // must still have one.
        EXPECT_EQ(s->GetTransform().Parent() == nullptr, c.persistent)
            << "detached to the root only when kept";
        if (c.asker) {
            EXPECT_EQ(w.FindObjectOfType<spinetest::SpineAsker>()->got, s);
        }
        EXPECT_EQ(s->createSteps, 1);
    }
}

// Unlike a singleton with dontDestroy set, this component marks the object persistent without
// detaching it from its parent.
TEST_F(SpineSingleton, DontDestroyKeepsItsObjectWhereItIs) {
    eng::SceneObject* parent = world.CreateObject("Parent");
    eng::SceneObject* o = world.CreateObject("Kept");
    o->GetTransform().SetParent(&parent->GetTransform());
    o->AddComponent<Utils::DontDestroy>();
    EXPECT_TRUE(o->Persistent());
    EXPECT_EQ(o->GetTransform().Parent(), &parent->GetTransform());
}

TEST_F(SpineSingleton, InvokeRunsOnceInALaterFrameAndOnlyWhileItsOwnerLives) {
    auto* owner = world.CreateObject("Owner")->AddComponent<spinetest::Marker>();
    int calls = 0;
    Utils::Util::Invoke(
        owner, [&] { ++calls; }, 0);
    EXPECT_EQ(calls, 0) << "never inside Invoke, even with no delay";
    world.Frame(0.01f);
    EXPECT_EQ(calls, 1);
    world.Step(1.0f);
    EXPECT_EQ(calls, 1) << "once";

    // 0.3 of the 0.5 seconds pass before the owner is destroyed. The further second would have
    // covered the rest, so an unchanged count shows that the call was dropped and not merely late.
    Utils::Util::Invoke(
        owner, [&] { ++calls; }, 0.5f);
    world.Step(0.3f);
    world.Destroy(&owner->Owner());
    world.Step(1.0f);
    EXPECT_EQ(calls, 1) << "the owner went before the delay ended";
    // A null owner counts as one that is gone: the call is accepted and never made.
    Utils::Util::Invoke(
        nullptr, [&] { ++calls; }, 0);
    world.Frame(0.01f);
    EXPECT_EQ(calls, 1);
}

TEST_F(SpineSingleton, InvokeWaitsInGameTime) {
    eng::SceneObject* o = world.CreateObject("Timer");
    auto* timer = o->AddComponent<Utils::GameTimer>();
    int calls = 0;
    Utils::Util::Invoke(
        timer, [&] { ++calls; }, 0.5f);
    // Two seconds pass while paused, four times the delay. Measured in real time the call would
    // have fired; in game time all of the 0.5 seconds remain, and the 0.6 after resuming covers
    // them.
    timer->SwitchPaused(true);
    world.Step(2.0f);
    EXPECT_EQ(calls, 0) << "a paused game holds the delay";
    timer->SwitchPaused(false);
    world.Step(0.6f);
    EXPECT_EQ(calls, 1);
}

TEST_F(SpineSingleton, SceneNameFromIndex) {
    // The entries differ in folder depth to show that the whole folder part and the extension are
    // removed, while the space in the name stays.
    world.Scenes().SetBuildList({"scenes/Level 1.json", "Level 2.json", "a/b/c/Level 3.json"});
    EXPECT_EQ(Utils::Util::SceneNameFromIndex(0).value_or("?"), "Level 1");
    EXPECT_EQ(Utils::Util::SceneNameFromIndex(1).value_or("?"), "Level 2");
    EXPECT_EQ(Utils::Util::SceneNameFromIndex(2).value_or("?"), "Level 3");
    // The list has three entries, so 3 is the first index past the end and -1 the first below the
    // start.
    for (int bad : {3, -1}) {
        // A new capture on each pass keeps the count at one record per bad index.
        eng::LogCapture log;
        EXPECT_FALSE(Utils::Util::SceneNameFromIndex(bad).has_value());
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "Incorrect buildIndex " + std::to_string(bad) + "!");
        EXPECT_EQ(log.Records()[0].level, eng::LogLevel::Error);
    }
}

TEST_F(SpineSingleton, GameTimerStepsAndClampsTheTimeScale) {
    struct Case {
        int min, max;
        std::vector<int> changes;
        int expected;
    };
    // The scale starts at 1 and each change is added, then clamped. With 1 to 3, +2 gives 3 and -5
    // gives -2, raised to 1. With 2 to 4, -1 gives 0, raised to 2. Negative limits are honoured:
    // from 1, two steps of -1 end at -1.
    const Case cases[] = {
        {1, 3, {1, 1}, 3},     {1, 3, {1, 1, 1}, 3},  // at the maximum, +1 stays there
        {1, 3, {2, -5}, 1},    {0, 0, {1}, 0},        // the scene's defaults give 0
        {-2, 5, {-1, -1}, -1}, {2, 4, {-1}, 2},
    };
    for (const auto& c : cases) {
        eng::World w;
        auto* t = w.CreateObject("Timer")->AddComponent<Utils::GameTimer>();
        // The limits are set after the component was created, so the starting scale of 1 is not
        // clamped until the first change.
        t->minTimeScale = c.min;
        t->maxTimeScale = c.max;
        EXPECT_EQ(w.time.timeScale, 1.0f) << "creation leaves the time scale alone";
        for (int d : c.changes) t->ChangeTimeScale(d);
        EXPECT_EQ(t->CurrentTimeScale(), c.expected);
        EXPECT_EQ(w.time.timeScale, static_cast<float>(c.expected));
    }
}

TEST_F(SpineSingleton, GameTimerPauseResumesAtTheChosenScale) {
    auto* t = world.CreateObject("Timer")->AddComponent<Utils::GameTimer>();
    t->minTimeScale = 1;
    t->maxTimeScale = 3;
    // 1 + 2 gives 3, a value different from the default scale, so resuming at 3 shows that the
    // chosen scale was remembered.
    t->ChangeTimeScale(2);
    t->SwitchPaused(true);
    EXPECT_EQ(world.time.timeScale, 0.0f);
    EXPECT_TRUE(t->Paused());
    t->SwitchPaused(false);
    EXPECT_EQ(world.time.timeScale, 3.0f) << "not 1";
    EXPECT_FALSE(t->Paused());
    t->SwitchPaused(true);
    // The step counts from the remembered 3 and not from the paused 0, giving 2, and is written to
    // the world's time at once.
    t->ChangeTimeScale(-1);
    EXPECT_EQ(world.time.timeScale, 2.0f) << "a change while paused lets time run";
    EXPECT_TRUE(t->Paused()) << "while the flag still reads paused";
}

}  // namespace
