// Object lifecycle and the order of one frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/ref.hpp"
#include "tests/engine/core_probe.hpp"

using coretest::AddProbe;
using coretest::Joined;
using coretest::Journal;
using coretest::Probe;

namespace {

// The journal is shared by all probes and outlives a test, so SetUp empties it, while each test
// gets a world of its own.
class CoreLifecycle : public ::testing::Test {
protected:
    void SetUp() override { Journal().clear(); }
    // Empties the journal as it reads it, so each expectation covers just the hooks called since
    // the one before.
    std::string Take() {
        std::string s = Joined(Journal());
        Journal().clear();
        return s;
    }
    eng::World world;
};

TEST_F(CoreLifecycle, OnCreateRunsInsideAddComponent) {
    eng::SceneObject* o = world.CreateObject("A");
    o->AddComponent<Probe>();
    EXPECT_EQ(Take(), "probe.OnCreate probe.OnEnable");
    world.Frame(1 / 60.f);
    EXPECT_EQ(Take(), "probe.OnStart probe.Update probe.AfterFrame");
}

TEST_F(CoreLifecycle, InactiveObjectIsCreatedOnFirstActivation) {
    eng::SceneObject* o = world.CreateObject("A");
    o->SetActive(false);
    o->AddComponent<Probe>();
    world.Frame(1 / 60.f);
    EXPECT_EQ(Take(), "") << "nothing runs on an object created inactive";
    o->SetActive(true);
    EXPECT_EQ(Take(), "probe.OnCreate probe.OnEnable");
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_EQ(Take(), "probe.OnDisable probe.OnEnable") << "OnCreate runs once";
    // 1/60 s from the earlier frame plus 0.001 s is about 0.0177 s, short of the 0.02 s fixed
    // step, so no PhysicsStep is expected.
    world.Frame(0.001f);
    EXPECT_EQ(Take(), "probe.OnStart probe.Update probe.AfterFrame");
}

TEST_F(CoreLifecycle, ObjectCreatedDuringAFrameStartsNextFrame) {
    Probe* spawner = AddProbe(world, "spawner");
    bool spawned = false;
    spawner->onUpdate = [&](Probe&) {
        // Without this guard the spawner would make another child in every frame and the later
        // expectations would not hold.
        if (spawned) return;
        spawned = true;
        AddProbe(world, "child");
    };
    // Drops the OnCreate and OnEnable that making the spawner has already noted.
    Journal().clear();
    world.Frame(0.01f);
    EXPECT_EQ(Take(),
              "spawner.OnStart spawner.Update child.OnCreate child.OnEnable spawner.AfterFrame");
    // The two frames add up to 0.02 s, so one fixed step is due here. It runs after the child's
    // OnStart and before any Update. The third frame again has only 0.01 s and takes no step.
    world.Frame(0.01f);
    EXPECT_EQ(Take(),
              "child.OnStart spawner.PhysicsStep child.PhysicsStep spawner.Update child.Update "
              "spawner.AfterFrame child.AfterFrame");
    world.Frame(0.01f);
    EXPECT_EQ(Take(), "spawner.Update child.Update spawner.AfterFrame child.AfterFrame")
        << "OnStart runs once";
}

// Takes the name by value because a coroutine keeps its own copy of such a parameter; a reference
// to the caller's temporary would dangle after the first suspension. The wait comes before the
// note, so starting the routine writes nothing and each later resume writes one entry.
eng::Routine Journaled(std::string name) {
    for (;;) {
        co_await eng::NextFrame{};
        Journal().push_back(name);
    }
}

TEST_F(CoreLifecycle, FrameRunsItsPhasesInOrder) {
    Probe* p = AddProbe(world, "p");
    eng::SceneObject* doomed = world.CreateObject("doomed");
    doomed->AddComponent<coretest::Quiet>()->label = "doomed";
    world.Frame(0.01f);  // started
    p->StartRoutine(Journaled("routine"));
    world.AddPhaseHook(eng::Phase::Tweens, [] { Journal().push_back("tweens"); });
    world.AddPhaseHook(eng::Phase::FixedStep, [] { Journal().push_back("triggers"); });
    Journal().clear();
    // Asked for before the frame begins, yet the object's OnDestroy must come last, after every
    // AfterFrame.
    world.Destroy(doomed);
    // 0.01 s carried over + 0.05 s = 0.06 s: three fixed steps of 0.02 s.
    world.Frame(0.05f);
    EXPECT_EQ(
        Take(),
        "p.PhysicsStep triggers p.PhysicsStep triggers p.PhysicsStep triggers p.Update routine "
        "tweens p.AfterFrame doomed.OnDestroy");
}

TEST_F(CoreLifecycle, FixedStepsFollowScaledTime) {
    struct Case {
        float scale;
        int frames;
        float frameSeconds;
        int steps;
    };
    const Case cases[] = {
        {1.0f, 60, 1 / 60.f, 50},  // one second
        {0.5f, 60, 1 / 60.f, 25},  // half a second of game time
        {0.0f, 60, 1 / 60.f, 0},   // paused
        {2.0f, 30, 1 / 30.f, 100},
    };
    // Each case has a fresh world, so no leftover fraction of a step passes to the next. At scale
    // 0.5, 60 frames of 1/60 s make 0.5 s of game time, which is 25 steps of 0.02 s; at scale 2,
    // 30 frames of 1/30 s make 2 s, which is 100.
    for (const auto& c : cases) {
        eng::World w;
        Journal().clear();
        AddProbe(w, "p");
        w.time.timeScale = c.scale;
        for (int i = 0; i < c.frames; ++i) w.Frame(c.frameSeconds);
        int steps = 0;
        for (const auto& e : Journal()) steps += e == "p.PhysicsStep";
        // A step may fall either side of the last frame through rounding.
        EXPECT_NEAR(steps, c.steps, 1) << "time scale " << c.scale;
        EXPECT_NEAR(w.time.time, c.scale * c.frames * c.frameSeconds, 1e-4);
    }
}

TEST_F(CoreLifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
    eng::SceneObject* victimObject = nullptr;
    Probe* killer = AddProbe(world, "killer");
    Probe* victim = AddProbe(world, "victim", &victimObject);
    eng::SceneObject* childObject = world.CreateObject("child");
    childObject->GetTransform().SetParent(&victimObject->GetTransform());
    eng::Ref<Probe> victimRef(victim);
    eng::Ref<eng::SceneObject> childRef(childObject);
    // Three kinds of reference are held, to a component, an object and a transform, because each
    // must read as empty once its target is gone, including those into the child that was never
    // named in the Destroy call.
    eng::Ref<eng::Transform> childTransform(&childObject->GetTransform());
    // Gets OnStart out of the way. The test's three frames of 0.005 s stay below one fixed step,
    // so PhysicsStep never shows up in the journal.
    world.Frame(0.005f);
    bool victimResumed = false;
    // The flag is passed as a parameter and not captured: the lambda object dies at the end of
    // this statement, while the coroutine keeps its parameters until it ends.
    victim->StartRoutine([](bool* flag) -> eng::Routine {
        co_await eng::NextFrame{};
        *flag = true;
    }(&victimResumed));
    Journal().clear();
    // The killer was made first and so updates first. The victim's own Update therefore comes
    // after the request and shows that a condemned object still finishes the frame.
    killer->onUpdate = [&](Probe&) {
        world.Destroy(victimObject);
        EXPECT_TRUE(victimRef) << "still there until the frame ends";
        EXPECT_TRUE(victimObject->DestroyRequested());
    };
    world.Frame(0.005f);
    EXPECT_EQ(Take(),
              "killer.Update victim.Update killer.AfterFrame victim.AfterFrame victim.OnDisable "
              "victim.OnDestroy")
        << "the condemned object's remaining hooks of the frame still run";
    EXPECT_FALSE(victimResumed) << "its routines stopped when the destruction was asked for";
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(childRef) << "children go with their parent";
    EXPECT_FALSE(childTransform);
    EXPECT_EQ(world.Objects().size(), 1u);
    // The callback still holds the raw victimObject, which no longer points to a live object, so
    // it must be removed before another frame runs it.
    killer->onUpdate = nullptr;
    world.Frame(0.005f);
    EXPECT_EQ(Take(), "killer.Update killer.AfterFrame");
}

TEST_F(CoreLifecycle, DestroyingOneComponentKeepsItsObject) {
    eng::SceneObject* o = nullptr;
    Probe* p = AddProbe(world, "p", &o);
    auto* other = o->AddComponent<coretest::Quiet>();
    eng::Ref<Probe> ref(p);
    world.Destroy(p);
    world.Frame(0.01f);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(eng::Ref<coretest::Quiet>(other));
    EXPECT_EQ(o->GetComponent<Probe>(), nullptr);
}

TEST_F(CoreLifecycle, EmptyRefFailsLoudlyAndTheFrameGoesOn) {
    Probe* bad = AddProbe(world, "Broken Thing");
    Probe* good = AddProbe(world, "good");
    eng::Ref<Probe> empty;
    // Reaching through the empty Ref has to fail inside this hook alone: the object's own
    // AfterFrame and the other probe's hooks are still expected.
    bad->onUpdate = [&](Probe&) { empty->label = "never"; };
    world.Frame(0.005f);
    // The first frame has already run into the empty Ref once. Capturing from here shows that the
    // object is still updated, and its error still logged, in the frame after a failure.
    eng::LogCapture log;
    Journal().clear();
    world.Frame(0.005f);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Broken Thing")) << "the error names the object";
    EXPECT_EQ(Take(), "Broken Thing.Update good.Update Broken Thing.AfterFrame good.AfterFrame");
    (void)good;
}

// A component destroyed before its first frame never starts.
TEST_F(CoreLifecycle, ObjectCondemnedInOnCreateNeverStarts) {
    eng::SceneObject* o = world.CreateObject("dup");
    // On an active object OnCreate would run inside AddComponent, before onCreate could be set.
    // Being inactive puts it off until SetActive(true).
    o->SetActive(false);
    auto* p = o->AddComponent<Probe>();
    p->label = "dup";
    p->onCreate = [&](Probe& self) {
        self.GetWorld().Destroy(&self.Owner());
        Journal().push_back("dup.after-destroy");
    };
    o->SetActive(true);
    world.Frame(0.01f);
    // Neither OnEnable nor OnDisable appears: condemned inside OnCreate, the component is never
    // switched on, so only OnDestroy is left to run.
    EXPECT_EQ(Take(), "dup.OnCreate dup.after-destroy dup.OnDestroy");
}

}  // namespace

namespace {

// Every way of taking a component out of the frame, and of bringing it back.
TEST(CoreLifecycleSwitches, UpdateFollowsEnabledAndActiveState) {
    // One way out of the frame and its way back: off must silence the probe for a whole frame, and
    // on must undo exactly that.
    struct Case {
        const char* what;
        std::function<void(eng::World&, eng::SceneObject*, Probe*)> off, on;
    };
    const Case cases[] = {
        {"component disabled",
         [](eng::World&, eng::SceneObject*, Probe* p) { p->SetEnabled(false); },
         [](eng::World&, eng::SceneObject*, Probe* p) { p->SetEnabled(true); }},
        {"object deactivated",
         [](eng::World&, eng::SceneObject* o, Probe*) { o->SetActive(false); },
         [](eng::World&, eng::SceneObject* o, Probe*) { o->SetActive(true); }},
        {"parent deactivated",
         [](eng::World&, eng::SceneObject* o, Probe*) {
             o->GetTransform().Parent()->Object().SetActive(false);
         },
         [](eng::World&, eng::SceneObject* o, Probe*) {
             o->GetTransform().Parent()->Object().SetActive(true);
         }},
        {"moved under an inactive object",
         [](eng::World& w, eng::SceneObject* o, Probe*) {
             // The probe's own object stays active by its own setting; only the new parent is
             // inactive. Moving it back to the root is then enough to bring it back.
             eng::SceneObject* off = w.CreateObject("off");
             off->SetActive(false);
             o->GetTransform().SetParent(&off->GetTransform());
         },
         [](eng::World&, eng::SceneObject* o, Probe*) { o->GetTransform().SetParent(nullptr); }},
        {"disabled while inactive, enabled after",
         [](eng::World&, eng::SceneObject* o, Probe* p) {
             // The component is disabled while its object is already inactive, so reactivating the
             // object must not revive it. Only enabling the component does.
             o->SetActive(false);
             p->SetEnabled(false);
             o->SetActive(true);
         },
         [](eng::World&, eng::SceneObject*, Probe* p) { p->SetEnabled(true); }},
    };
    for (const auto& c : cases) {
        eng::World w;
        eng::SceneObject* parent = w.CreateObject("parent");
        eng::SceneObject* o = nullptr;
        Probe* p = AddProbe(w, "p", &o);
        o->GetTransform().SetParent(&parent->GetTransform());
        // Lets OnStart happen before anything is counted. Three frames of 0.001 s never reach a
        // fixed step, so the last check can name the whole journal.
        w.Frame(0.001f);
        Journal().clear();
        c.off(w, o, p);
        w.Frame(0.001f);
        // Counts single hooks instead of expecting an empty journal, since switching off may
        // itself note an OnDisable.
        EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "p.Update"), 0) << c.what;
        EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "p.AfterFrame"), 0) << c.what;
        c.on(w, o, p);
        // Cleared after switching on, so that an OnEnable noted there does not mix with the hooks
        // of the frame.
        Journal().clear();
        w.Frame(0.001f);
        EXPECT_EQ(Joined(Journal()), "p.Update p.AfterFrame") << c.what;
    }
}

}  // namespace

namespace {

// A first scene whose OnStarts do what real ones do: make objects (which start in a batch of
// their own, the same frame), destroy one that has yet to start, disable one (it starts
// when enabled again), and a chain that makes one more object in every batch, longer than
// the batches one frame starts (the rest start next frame). Each OnStart notes the frame
// and clock it sees.
void BuildStartingScene(eng::World& w) {
    w.AddPhaseHook(eng::Phase::Input, [] { Journal().push_back("input"); });
    w.AddPhaseHook(eng::Phase::Render, [] { Journal().push_back("render"); });
    auto noteClock = [&w](Probe& p) {
        Journal().push_back(p.label + "@" + std::to_string(w.time.frameCount) + "/" +
                            std::to_string(w.time.time));
    };
    Probe* a = AddProbe(w, "a");
    Probe* b = AddProbe(w, "b");
    eng::SceneObject* cObject = nullptr;
    AddProbe(w, "c", &cObject);
    Probe* d = AddProbe(w, "d");
    Probe* e = AddProbe(w, "e");
    a->onStart = [&w, noteClock](Probe& self) {
        noteClock(self);
        AddProbe(w, "a.kid")->onStart = noteClock;
    };
    // b was made before c and starts before it in the same batch, so c is condemned while its own
    // OnStart is still waiting.
    b->onStart = [&w, cObject](Probe&) { w.Destroy(cObject); };
    eng::Ref<Probe> eRef(e);
    d->onStart = [eRef](Probe&) { eRef->SetEnabled(false); };
    d->onUpdate = [eRef](Probe&) {
        // This runs in the Update of frame 2, after that frame's OnStarts, so e, disabled since
        // frame 1, first starts in frame 3.
        if (eRef && !eRef->Enabled() && eng::GameTime::FrameCount() == 2) eRef->SetEnabled(true);
    };
    e->onStart = noteClock;
    // The function holds a pointer to itself so that each link can give a copy to the next one it
    // makes.
    auto chain = std::make_shared<std::function<void(Probe&)>>();
    *chain = [&w, chain, noteClock](Probe& self) {
        noteClock(self);
        // count is the link's place in the chain. chain0 makes chain1 and so on; chain69 gets n =
        // 70 and stops, so there are 70 links, one to a batch. The first 64, chain0 to chain63,
        // fill frame 1 and the other six start in frame 2.
        int n = self.count + 1;
        if (n >= 70) return;
        Probe* next = AddProbe(w, "chain" + std::to_string(n));
        next->count = n;
        next->onStart = *chain;
    };
    AddProbe(w, "chain0")->onStart = *chain;
}

// However the web page cuts its first frame (the OnStarts in tasks of their own, then the
// rest), every hook comes in the order, frame and clock of frames run at once, and nothing
// of a frame's rest runs before its last OnStart.
TEST(CoreLifecycleFrameParts, AFrameRunInPartsCallsEveryHookAsAFrameAtOnce) {
    // With a 0.02 s fixed step, frame 1 holds 0.013 s and takes none, frame 2 reaches 0.026 s and
    // takes one, and frame 3 has 0.019 s and takes none. The comparison so covers frames with and
    // without a step.
    const float DT = 0.013f;
    constexpr int FRAMES = 3;
    std::vector<std::string> atOnce;
    {
        eng::World w;
        BuildStartingScene(w);
        Journal().clear();
        for (int i = 0; i < FRAMES; ++i) w.Frame(DT);
        atOnce = Journal();
    }
    // The scene does what it says at once: the kid and 63 links start in frame 1, the
    // links past 64 batches in frame 2, the re-enabled one in frame 3, the destroyed never.
    auto startedIn = [&atOnce](const std::string& label) {
        // The "@" keeps chain6 from matching chain63. For "chain63@1/..." the character after it
        // is "1", the frame; one digit is enough as only three frames run.
        for (const std::string& s : atOnce)
            if (s.starts_with(label + "@")) return s.substr(label.size() + 1, 1);
        return std::string("never");
    };
    EXPECT_EQ(startedIn("a.kid"), "1");
    EXPECT_EQ(startedIn("chain63"), "1");
    EXPECT_EQ(startedIn("chain64"), "2");
    EXPECT_EQ(startedIn("e"), "3");
    EXPECT_EQ(std::count(atOnce.begin(), atOnce.end(), "c.OnStart"), 0);

    struct Case {
        const char* name;
        int startsPerPart;       // OnStarts before `more` says stop; 0: StartSome is not called
        bool nextFrameFinishes;  // the frame left open is finished by the next Frame
    };
    const Case CASES[] = {
        {"one OnStart a part", 1, false},
        {"three a part", 3, false},
        {"begun, then finished", 0, false},
        {"begun, then the next frame", 0, true},
        {"some started, then the next frame", 2, true},
    };
    for (const Case& c : CASES) {
        eng::World w;
        BuildStartingScene(w);
        Journal().clear();
        // Opens frame 1 without starting anything. The OnStarts can then be run in parts, and the
        // frame stays open until FinishFrame or the next Frame closes it.
        w.BeginFrame(DT);
        EXPECT_TRUE(w.FrameOpen()) << c.name;
        EXPECT_EQ(Joined(Journal()), "input") << c.name << ": nothing starts in BeginFrame";
        int parts = 0;
        if (c.startsPerPart > 0) {
            bool done = false;
            // The limit on parts turns a StartSome that never reports completion into a failed
            // comparison instead of a hang.
            while (!done && parts < 1000) {
                size_t before = std::count_if(Journal().begin(), Journal().end(),
                                              [](auto& s) { return s.ends_with(".OnStart"); });
                int left = c.startsPerPart;
                // The callback is asked after an OnStart whether to go on. With left = 3 it
                // answers true, true, false, which ends the part after three starts. StartSome
                // returns true once no start is left for this frame.
                done = w.StartSome([&left] { return --left > 0; });
                size_t after = std::count_if(Journal().begin(), Journal().end(),
                                             [](auto& s) { return s.ends_with(".OnStart"); });
                EXPECT_LE(after - before, static_cast<size_t>(c.startsPerPart)) << c.name;
                ++parts;
                // Stops after two parts of at most two OnStarts, leaving the frame open with most
                // of its starts still to run.
                if (c.nextFrameFinishes && parts == 2) break;
            }
            EXPECT_GT(parts, 1) << c.name;
        }
        EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "render"), 0)
            << c.name << ": the rest waits for FinishFrame";
        EXPECT_EQ(std::count_if(Journal().begin(), Journal().end(),
                                [](auto& s) { return s.ends_with(".Update"); }),
                  0)
            << c.name;
        if (!c.nextFrameFinishes) {
            // Has to run whatever OnStarts remain before the rest of the frame; in the case with
            // no StartSome call, that is all of them.
            w.FinishFrame();
            EXPECT_FALSE(w.FrameOpen()) << c.name;
            EXPECT_TRUE(w.StartSome([] { return true; })) << c.name << ": no frame is open";
        }
        // Counts from 1 because BeginFrame has already opened the first frame. If that is still
        // open, the first Frame call here finishes it and then runs frame 2, so two calls reach
        // frame 3 either way.
        for (int i = 1; i < FRAMES; ++i) w.Frame(DT);
        // Compares the order of all hooks and also the frame number and clock written into the
        // OnStart notes, so a start that slipped into another frame would show.
        EXPECT_EQ(Journal(), atOnce) << c.name;
        EXPECT_EQ(w.time.frameCount, static_cast<uint64_t>(FRAMES)) << c.name;
    }
}

}  // namespace
