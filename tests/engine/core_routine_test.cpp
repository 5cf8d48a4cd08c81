// Timed routines: waits, nesting, stopping, and delayed calls by name.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "tests/engine/core_probe.hpp"

using coretest::Journal;
using coretest::Probe;

namespace {

// Runs coroutines on a world that is advanced by hand and checks both what they did and in which
// frame. A test starts a routine on the fixture's probe, moves time on with Frame or Step, then
// compares the trail the routine left behind. Mark appends to two parallel lists, so steps[i]
// happened in frames[i], which lets a test show that two steps shared a frame. Routines take the
// world and the trail by reference, so both must outlive a routine that can still run.
struct Trail {
    std::vector<std::string> steps;
    std::vector<uint64_t> frames;
    void Mark(eng::World& w, const std::string& what) {
        steps.push_back(what);
        frames.push_back(w.time.frameCount);
    }
    std::string Steps() const { return coretest::Joined(steps); }
};

class CoreRoutine : public ::testing::Test {
protected:
    void SetUp() override {
        coretest::RegisterProbeTypes();
        Journal().clear();
        // AddProbe activates the object it makes, so the journal already holds owner.OnCreate and
        // owner.OnEnable when a test body begins.
        owner = coretest::AddProbe(world, "owner", &ownerObject);
    }
    eng::World world;
    eng::SceneObject* ownerObject = nullptr;
    Probe* owner = nullptr;
    Trail trail;
};

// Each mark after the first directly follows one wait, so the frame stored with it is the frame in
// which that wait ended.
eng::Routine Waits(eng::World& w, Trail& t) {
    t.Mark(w, "begin");
    co_await eng::NextFrame{};
    t.Mark(w, "next");
    co_await eng::Seconds{0};
    t.Mark(w, "zero");
    co_await eng::Seconds{0.5f};
    t.Mark(w, "half");
}

TEST_F(CoreRoutine, FirstStepRunsInsideStartThenEachWaitEndsInALaterFrame) {
    world.Frame(0.1f);  // frame 1
    eng::RoutineHandle h = owner->StartRoutine(Waits(world, trail));
    EXPECT_EQ(trail.Steps(), "begin");
    EXPECT_TRUE(h.Running());
    world.Frame(0.1f);  // 2
    EXPECT_EQ(trail.Steps(), "begin next");
    world.Frame(0.1f);  // 3: Seconds{0} still waits for a later frame
    EXPECT_EQ(trail.Steps(), "begin next zero");
    for (int i = 0; i < 4; ++i) world.Frame(0.1f);  // 7: 0.4 s of the 0.5 s
    EXPECT_EQ(trail.Steps(), "begin next zero");
    world.Frame(0.1f);  // 8
    EXPECT_EQ(trail.Steps(), "begin next zero half");
    // The first mark reads 1 because StartRoutine runs the body up to its first wait before
    // another frame begins. The half-second wait starts in frame 3 and needs five frames of 0.1 s,
    // hence 8.
    EXPECT_EQ(trail.frames, (std::vector<uint64_t>{1, 2, 3, 8}));
    EXPECT_FALSE(h.Running());
}

TEST_F(CoreRoutine, SecondsFollowTheTimeScale) {
    // The lambda object dies at the end of this statement while its coroutine lives on. Captures
    // would dangle after the first wait, so the world and trail are passed as parameters, which
    // the coroutine frame keeps.
    owner->StartRoutine([](eng::World& w, Trail& t) -> eng::Routine {
        co_await eng::Seconds{1};
        t.Mark(w, "done");
    }(world, trail));
    world.time.timeScale = 0;
    world.Step(5.0f, 0.1f);
    EXPECT_TRUE(trail.steps.empty()) << "a time scale of 0 holds the wait";
    world.time.timeScale = 2;
    world.Step(0.4f, 0.1f);
    // 0.4 s of real time at scale 2 is 0.8 s of game time, still short of the 1 s wait.
    EXPECT_TRUE(trail.steps.empty());
    world.Step(0.1f, 0.1f);  // 1 s of game time after 0.5 s of real time
    EXPECT_EQ(trail.Steps(), "done");
}

// With 0 frames the loop never suspends, so the child begins and ends within the call that started
// it.
eng::Routine Child(eng::World& w, Trail& t, int frames) {
    t.Mark(w, "child-begin");
    for (int i = 0; i < frames; ++i) co_await eng::NextFrame{};
    t.Mark(w, "child-end");
}

eng::Routine Parent(eng::World& w, Trail& t, int frames) {
    t.Mark(w, "parent-begin");
    co_await Child(w, t, frames);
    t.Mark(w, "parent-after");
}

TEST_F(CoreRoutine, ParentResumesInTheFrameItsChildEnds) {
    for (int frames : {0, 1, 3}) {
        trail = {};
        world.Frame(0.01f);
        uint64_t start = world.time.frameCount;
        owner->StartRoutine(Parent(world, trail, frames));
        world.Step(0.1f, 0.01f);
        ASSERT_EQ(trail.Steps(), "parent-begin child-begin child-end parent-after") << frames;
        // Index 2 is child-end and index 3 is parent-after. With frames = 3 the child ends three
        // frames after the start, and the parent must go on in that same frame rather than one
        // later.
        EXPECT_EQ(trail.frames[2], start + static_cast<uint64_t>(frames));
        EXPECT_EQ(trail.frames[3], trail.frames[2]) << "nested over " << frames << " frames";
    }
}

TEST_F(CoreRoutine, StopThroughAStoredHandle) {
    eng::RoutineHandle h = owner->StartRoutine(Parent(world, trail, 5));
    world.Frame(0.01f);
    owner->StopRoutine(h);
    EXPECT_FALSE(h.Running());
    // About 20 frames pass, far more than the 5 the child waits for, so a child left running would
    // have added child-end.
    world.Step(0.2f, 0.01f);
    EXPECT_EQ(trail.Steps(), "parent-begin child-begin")
        << "stopping the parent stops its child too";
    owner->StopRoutine(h);  // stopping again is harmless
    EXPECT_EQ(world.routines.Count(), 0u);
}

TEST_F(CoreRoutine, RoutinesStopWithTheirOwner) {
    // One way to end the owner; each runs in a world of its own, so no case sees the leftovers of
    // another.
    struct Case {
        const char* what;
        std::function<void(eng::World&, eng::SceneObject*)> end;
    };
    const Case cases[] = {
        {"destroyed", [](eng::World& w, eng::SceneObject* o) { w.Destroy(o); }},
        {"deactivated", [](eng::World&, eng::SceneObject* o) { o->SetActive(false); }},
        {"parent deactivated",
         [](eng::World& w, eng::SceneObject* o) {
             eng::SceneObject* parent = w.CreateObject("parent");
             o->GetTransform().SetParent(&parent->GetTransform());
             // The object's own active flag is not touched here; it becomes inactive only through
             // its new parent.
             parent->SetActive(false);
         }},
        {"component destroyed",
         [](eng::World& w, eng::SceneObject* o) { w.Destroy(o->GetComponent<Probe>()); }},
    };
    for (const auto& c : cases) {
        eng::World w;
        eng::SceneObject* o = nullptr;
        Probe* p = coretest::AddProbe(w, "p", &o);
        Trail t;
        eng::RoutineHandle h = p->StartRoutine(Parent(w, t, 3));
        w.Frame(0.01f);
        c.end(w, o);
        // Checked before any further frame, so the stop has to happen inside the call that ended
        // the owner.
        EXPECT_FALSE(h.Running()) << c.what << ": stops at once";
        w.Step(0.2f, 0.01f);
        EXPECT_EQ(t.Steps(), "parent-begin child-begin") << c.what;
        if (std::string(c.what) == "deactivated") {
            o->SetActive(true);
            w.Step(0.2f, 0.01f);
            EXPECT_EQ(t.Steps(), "parent-begin child-begin") << "reactivation does not revive it";
        }
    }
}

TEST_F(CoreRoutine, NoRoutineStartsOnACondemnedOrInactiveObject) {
    eng::LogCapture log;
    world.Destroy(ownerObject);
    // The probe is still called after Destroy, so this relies on the component staying allocated
    // for the rest of the frame.
    eng::RoutineHandle h = owner->StartRoutine(Waits(world, trail));
    EXPECT_FALSE(h.Running());
    EXPECT_TRUE(trail.steps.empty());
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "owner"));
}

TEST_F(CoreRoutine, FailingRoutineIsLoggedWithItsOwnerAndEnds) {
    eng::LogCapture log;
    eng::RoutineHandle h = owner->StartRoutine([](eng::World& w, Trail& t) -> eng::Routine {
        co_await eng::NextFrame{};
        t.Mark(w, "before");
        throw std::runtime_error("kaput");
    }(world, trail));
    // The exception must not leave Step: it would fail the test here, before the log is read.
    world.Step(0.05f, 0.01f);
    EXPECT_EQ(trail.Steps(), "before");
    EXPECT_FALSE(h.Running());
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "owner: routine failed: kaput"));
}

TEST_F(CoreRoutine, InvokeCallsARegisteredMethodAfterTheDelay) {
    world.Frame(0.01f);
    Journal().clear();
    owner->Invoke("Ping", 0.1f);
    // The two steps add up to 0.09 s and then 0.11 s, on either side of the 0.1 s delay, so
    // rounding in the summed frame times cannot decide the result.
    world.Step(0.09f, 0.01f);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "owner.Ping"), 0);
    world.Step(0.02f, 0.01f);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "owner.Ping"), 1);

    eng::LogCapture log;
    owner->Invoke("NoSuchMethod", 0);
    world.Frame(0.01f);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "no method named NoSuchMethod"));
}

}  // namespace
