// Scenes: the build list, asynchronous single-mode loads, persistence, finding objects,
// and what happens to scene files with problems.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "tests/engine/core_probe.hpp"

using coretest::Probe;
using coretest::Quiet;

namespace {

// Loads scene and prefab files from the fixture folder and checks which objects result, when their
// hooks run and what is reported when a file is bad. This configuration points a world at that
// folder; a test then sets a build list, loads by bare scene name, and advances the load with
// Frame or StepLoad. Results are read back through the shared journal, the active scene, object
// lookups and captured log lines. The journal is one static list for the whole process, so SetUp
// clears it, and tests that make further worlds clear it again themselves.
eng::WorldConfig FixtureConfig() {
    eng::WorldConfig c;
    c.contentRoots = {std::string(ERADASH_FIXTURES) + "/core"};
    return c;
}

class CoreScene : public ::testing::Test {
protected:
    void SetUp() override {
        coretest::RegisterProbeTypes();
        coretest::Journal().clear();
    }
    // Turns "Alpha" into "scenes/Alpha.json". The order matters twice: it gives each scene its
    // build index, and it is the order in which replacements are tried when a scene fails.
    void UseBuildList(std::vector<std::string> names) {
        std::vector<std::string> paths;
        for (auto& n : names) paths.push_back("scenes/" + n + ".json");
        world.Scenes().SetBuildList(paths);
    }
    // Reads the name without a null check. A world that has loaded nothing still has an active
    // scene, named "(none)".
    std::string ActiveName() { return world.Scenes().ActiveScene()->name; }
    eng::World world{FixtureConfig()};
};

TEST_F(CoreScene, LoadHoldsAtNinetyPercentForAPollThenReplacesTheScene) {
    UseBuildList({"Alpha", "Beta"});
    ASSERT_TRUE(world.Scenes().LoadSceneNow("Alpha"));
    eng::SceneObject* keeper = world.CreateObject("Keeper");
    world.MarkPersistent(keeper);
    // A Ref turns false once its object is destroyed, so it can be tested after the load, when a
    // raw pointer might dangle.
    eng::Ref<eng::SceneObject> keeperRef(keeper);
    eng::Ref<Probe> alpha(world.FindObjectOfType<Probe>());
    ASSERT_TRUE(alpha);
    world.Frame(0.01f);

    uint64_t activatedAt = 0;
    world.Scenes().onSceneActivated.Add([&](eng::Scene*) { activatedAt = world.time.frameCount; });
    auto op = world.Scenes().LoadSceneAsync("Beta");
    ASSERT_TRUE(op);
    EXPECT_FLOAT_EQ(op->Progress(), 0.0f);
    // What a loading routine sees, frame by frame.
    std::vector<float> seen;
    std::vector<bool> oldSceneThere;
    uint64_t readyPollFrame = 0;
    // Each pass runs a frame and then polls, as a loading routine would. The first pass reads 0.9
    // with the old scene still present, the second reads 1.0 with it gone. The limit of 10 keeps a
    // stuck load from hanging the test.
    while (!op->IsDone() && seen.size() < 10) {
        world.Frame(0.01f);
        float p = op->Progress();
        seen.push_back(p);
        oldSceneThere.push_back(static_cast<bool>(alpha));
        // Zero stands for "not seen yet", so only the first poll that reads 0.9 is recorded.
        if (p > 0.89f && p < 1 && !readyPollFrame) readyPollFrame = world.time.frameCount;
    }
    ASSERT_TRUE(op->IsDone());
    EXPECT_EQ(seen, (std::vector<float>{0.9f, 1.0f}));
    EXPECT_EQ(oldSceneThere, (std::vector<bool>{true, false}))
        << "the old scene is there while the load reads 0.9";
    EXPECT_EQ(activatedAt, readyPollFrame + 1);
    EXPECT_EQ(ActiveName(), "Beta");
    EXPECT_EQ(world.Scenes().ActiveScene()->buildIndex, 1);
    EXPECT_TRUE(keeperRef) << "persistent objects survive";
    EXPECT_TRUE(keeper->Persistent());
    ASSERT_NE(world.FindObjectOfType<Probe>(), nullptr);
    EXPECT_EQ(world.FindObjectOfType<Probe>()->label, "beta");
}

TEST_F(CoreScene, NewSceneIsCreatedInFileOrderAndStartsInTheFrameItArrives) {
    UseBuildList({"Alpha"});
    auto op = world.Scenes().LoadSceneAsync("Alpha");
    // Frames too short for a fixed step.
    world.Frame(0.001f);
    // The value is dropped, but the poll itself counts: the load holds at 0.9 until that has been
    // read, and the next frame is expected to activate the scene.
    op->Progress();
    coretest::Journal().clear();
    world.Frame(0.001f);
    ASSERT_TRUE(op->IsDone());
    // Creation hooks run object by object in file order; after that each phase goes over both
    // probes before the next phase begins. Quiet records no enable hook, so alpha-quiet appears
    // once. PhysicsStep is absent because the frame is too short for a fixed step.
    EXPECT_EQ(coretest::Joined(coretest::Journal()),
              "alpha.OnCreate alpha.OnEnable alpha-quiet.OnCreate alpha2.OnCreate alpha2.OnEnable "
              "alpha.OnStart alpha2.OnStart alpha.Update alpha2.Update alpha.AfterFrame "
              "alpha2.AfterFrame");
    auto* a2 = world.FindWithTag("Untagged")->GetComponent<Probe>();
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->label, "alpha2");
    ASSERT_TRUE(a2->buddy) << "a reference inside the file is resolved";
    EXPECT_EQ(a2->buddy->label, "alpha");
}

TEST_F(CoreScene, FindByTypeAndTagSeeOnlyActiveObjects) {
    UseBuildList({"Alpha", "Beta"});
    ASSERT_TRUE(world.Scenes().LoadSceneNow("Alpha"));
    eng::SceneObject* player = world.FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Name(), "A1") << "the inactive one listed first is passed over";
    auto quiet = world.FindObjectsOfType<Quiet>();
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0]->label, "alpha-quiet");
    EXPECT_EQ(world.FindObjectsOfType<Probe>().size(), 2u);
    player->SetActive(false);
    // The only active object with this tag has just been switched off, and the inactive one listed
    // before it still does not count.
    EXPECT_EQ(world.FindWithTag("Player"), nullptr);
    EXPECT_EQ(world.FindWithTag("Finish"), nullptr);
    ASSERT_TRUE(world.Scenes().LoadSceneNow("Beta"));
    ASSERT_NE(world.FindWithTag("Finish"), nullptr) << "a child is found as well";
    EXPECT_EQ(world.FindWithTag("Finish")->Name(), "Flag");
}

TEST_F(CoreScene, OnlyNamesOfTheBuildListAreLoaded) {
    UseBuildList({"Alpha", "Beta"});
    ASSERT_TRUE(world.Scenes().LoadSceneNow("Alpha"));
    // Names must match exactly: a path, an extension, an empty name or a different case is refused
    // even where the scene itself is listed.
    for (const char* name :
         {"Gamma", "scenes/Beta", "scenes/Beta.json", "Beta.json", "../Beta", "", "beta"}) {
        eng::LogCapture log;
        EXPECT_EQ(world.Scenes().LoadSceneAsync(name), nullptr) << name;
        EXPECT_FALSE(world.Scenes().LoadSceneNow(name)) << name;
        EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "is not in the build list")) << name;
    }
    EXPECT_FALSE(world.Scenes().Loading());
    // Gives a load that was wrongly queued time to take effect. A refused name also triggers no
    // replacement scene, so Alpha must remain.
    world.Step(0.1f);
    EXPECT_EQ(ActiveName(), "Alpha");
}

TEST_F(CoreScene, ProblemsOfASceneFileAreReportedWithFileAndPath) {
    // One bad entry does not end the build: the remaining objects are still read and their
    // problems collected, so a single pass reports them together.
    eng::BuildResult built = eng::BuildSceneFile(world, "scenes/Broken.json");
    EXPECT_FALSE(built.Ok());
    std::vector<std::string> got;
    for (const auto& p : built.problems.List()) got.push_back(p.ToString());
    const std::string f = "scenes/Broken.json: ";
    const std::vector<std::string> want = {
        f + "/objects/0/components/NoSuchType: unknown component type \"NoSuchType\"",
        f + "/objects/0/components/CoreProbe/colour: unknown field \"colour\" of CoreProbe",
        f + "/objects/1/transform/position: expected a list of 3 numbers, got a list",
        f + "/objects/1/components/CoreProbe/label: expected a string, got a number",
        f + "/objects/3/wings: unknown key \"wings\"",
        f + "/objects/3/active: expected true or false, got a string",
        f + "/objects/0/components/CoreProbe/buddy: reference \"#nobody\" names no object of this "
            "file",
        f + "/objects/1/components/CoreProbe/buddy: reference \"#one/Missing\": \"One\" has no "
            "child \"Missing\"",
        f + "/objects/2/components/CoreProbe/buddy: reference \"#plain\": object \"Plain\" has no "
            "CoreProbe",
    };
    // Looks up each expected problem without regard to order. The size check after the loop then
    // catches problems that were reported but not expected.
    for (const auto& w : want)
        EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << "missing: " << w;
    EXPECT_EQ(got.size(), want.size()) << built.problems.Report();

    eng::BuildResult syntax = eng::BuildSceneFile(world, "scenes/Syntax.json");
    ASSERT_EQ(syntax.problems.Size(), 1u);
    // rfind with position 0 is a starts-with test. The parser's own wording follows this prefix
    // and is deliberately left open.
    EXPECT_EQ(
        syntax.problems.List()[0].ToString().rfind("scenes/Syntax.json: /: JSON syntax error: ", 0),
        0u)
        << syntax.problems.Report();

    EXPECT_EQ(eng::BuildSceneFile(world, "scenes/Nowhere.json").problems.Report(),
              "scenes/Nowhere.json: /: file not found\n");
    // Joined to the content root, this path would lead back to the existing Alpha file, so the
    // refusal comes from the form of the path and not from a missing file.
    EXPECT_EQ(eng::BuildSceneFile(world, "../core/scenes/Alpha.json").problems.Report(),
              "../core/scenes/Alpha.json: /: not a content path\n");
    EXPECT_EQ(coretest::Journal().size(), 0u) << "nothing of a build runs before it is committed";
}

TEST_F(CoreScene, NumbersOutsideTheirFieldsRangeAreProblems) {
    struct Case {
        const char* fields;
        const char* problem;  // nullptr: reads fine
    };
    // 2147483647 is the largest 32-bit int and the next number up must fail. 18446744073709551615
    // is the largest unsigned 64-bit value, which would turn into -1 if it were narrowed
    // unchecked. 1e300 and 1e39 exceed a float's maximum of about 3.4e38, while -1e30 fits. 4.0
    // passes as an integer because it has no fractional part.
    const Case cases[] = {
        {R"({"count": 2147483647, "speed": -3.5, "offset": [1, 2.5, -1e30]})", nullptr},
        {R"({"count": 4.0})", nullptr},
        {R"({"count": 2147483648})", "/count: integer out of range"},
        {R"({"count": -1e20})", "/count: integer out of range"},
        {R"({"count": 18446744073709551615})", "/count: integer out of range"},
        {R"({"count": 1.5})", "/count: expected an integer, got a number"},
        {R"({"speed": 1e300})", "/speed: number out of range"},
        {R"({"offset": [0, 1e39, 0]})", "/offset/1: number out of range"},
        {R"({"offset": [0, "1", 0]})", "/offset/1: expected a number, got a string"},
    };
    for (const auto& c : cases) {
        // Wraps the fields in a scene with one object. Scene files use the short type name
        // CoreProbe, although the type is registered as CoreTest.CoreProbe.
        eng::Json doc = eng::Json::parse(
            std::string(R"({"objects": [{"components": {"CoreProbe": )") + c.fields + "}}]}");
        // The document is already parsed, so "n.json" only serves as the file name in problem
        // messages.
        eng::BuildResult built = eng::BuildSceneDocument(world, doc, "n.json");
        if (!c.problem) {
            EXPECT_TRUE(built.Ok()) << c.fields << "\n" << built.problems.Report();
            continue;
        }
        ASSERT_EQ(built.problems.Size(), 1u) << c.fields << "\n" << built.problems.Report();
        EXPECT_EQ(built.problems.List()[0].ToString(),
                  std::string("n.json: /objects/0/components/CoreProbe") + c.problem);
    }
}

TEST_F(CoreScene, InstantiateCreatesInsideTheCallAndStartsNextFrame) {
    std::string error;
    auto crate = world.Get<eng::PrefabCache>().Load("crate", error);
    ASSERT_TRUE(crate) << error;
    eng::PrefabRef<Probe> ref{crate};
    Probe* spawner = coretest::AddProbe(world, "spawner");
    Probe* made = nullptr;
    spawner->onUpdate = [&](Probe&) {
        // Update runs again in the second frame; without this check it would spawn another crate
        // and upset the second journal comparison.
        if (made) return;
        made = eng::Instantiate(ref, eng::Placement{nullptr, glm::vec3(1, 2, 3), std::nullopt});
        coretest::Journal().push_back("returned");
    };
    world.Frame(0.001f);
    // The crate's creation hooks come before "returned", so they run inside Instantiate. It gets
    // neither OnStart nor AfterFrame in this frame, although it was made in the middle of it.
    EXPECT_EQ(coretest::Joined(coretest::Journal()),
              "spawner.OnCreate spawner.OnEnable spawner.OnStart spawner.Update crate.OnCreate "
              "crate.OnEnable lid.OnCreate returned spawner.AfterFrame");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->label, "crate");
    EXPECT_EQ(made->GetTransform().Position(), glm::vec3(1, 2, 3));
    coretest::Journal().clear();
    world.Frame(0.001f);
    EXPECT_EQ(coretest::Joined(coretest::Journal()),
              "crate.OnStart spawner.Update crate.Update spawner.AfterFrame crate.AfterFrame");

    auto bad = world.Get<eng::PrefabCache>().Load("bad_crate", error);
    // Loading succeeds even though a field has the wrong type. The field is only checked against
    // its component when the prefab is instantiated, which then logs the problem and returns null.
    ASSERT_TRUE(bad);
    eng::LogCapture log;
    EXPECT_EQ(eng::InstantiatePrefab(world, *bad), nullptr);
    EXPECT_TRUE(
        log.Contains(eng::LogLevel::Error,
                     "prefabs/bad_crate.json: /components/CoreProbe/count: expected an integer"));
    EXPECT_FALSE(world.Get<eng::PrefabCache>().Load("../scenes/Alpha", error));
    EXPECT_NE(error.find("not a prefab name"), std::string::npos);
}

TEST_F(CoreScene, SceneFailingAtRunTimeFallsBackToTheFirstThatValidates) {
    UseBuildList({"Broken", "Syntax", "Beta", "Alpha"});
    ASSERT_TRUE(world.Scenes().LoadSceneNow("Beta"));
    eng::Ref<Probe> beta(world.FindObjectOfType<Probe>());
    world.Frame(0.01f);
    eng::LogCapture log;
    auto op = world.Scenes().LoadSceneAsync("Syntax");
    ASSERT_TRUE(op);
    // Progress is polled after each frame because the load waits for that before it finishes; the
    // bound of 5 stops a load that never does.
    for (int i = 0; i < 5 && !op->IsDone(); ++i) {
        world.Frame(0.01f);
        op->Progress();
    }
    ASSERT_TRUE(op->IsDone());
    // The list is tried from its start: Broken and Syntax are rejected, Beta validates, and Alpha
    // is not reached.
    EXPECT_EQ(ActiveName(), "Beta") << "the first scene of the list that validates";
    EXPECT_FALSE(beta) << "it is a fresh copy";
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "scenes/Syntax.json: /: JSON syntax error"));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "Loading \"Beta\" instead."));
    EXPECT_FALSE(world.ExitRequested());
}

TEST_F(CoreScene, NoSceneValidatesSoTheWorldIsAskedToExit) {
    UseBuildList({"Broken", "Syntax"});
    EXPECT_FALSE(world.Scenes().LoadSceneNow("Broken"));
    EXPECT_TRUE(world.ExitRequested());
    EXPECT_NE(world.ExitCode(), 0);
    // The exit reason gathers the problems of the scenes that were tried, so it names Syntax too,
    // although only Broken was asked for.
    EXPECT_NE(world.ExitReason().find("scenes/Broken.json: /objects/0/components/NoSuchType"),
              std::string::npos);
    EXPECT_NE(world.ExitReason().find("scenes/Syntax.json: /: JSON syntax error"),
              std::string::npos);
    EXPECT_EQ(coretest::Journal().size(), 0u) << "no part of a broken scene was created";
}

TEST_F(CoreScene, ALoadInStepsBuildsARootObjectAStepAndEndsAsLoadSceneNow) {
    // Steps told to stop at once: the file is read in one, then each root object is one,
    // then the checks, then the activation.
    struct Case {
        const char* scene;
        bool ok;
        const char* active;  // after the load
        size_t steps;
    };
    // Alpha takes 1 step to read, 3 for its root objects and 1 to activate, 5 in all. Syntax fails
    // while being read, and its replacement is built and activated within the one step that
    // follows. Broken still goes through its four root objects before it is replaced in the last
    // step.
    const Case CASES[] = {
        {"Alpha", true, "Alpha", 1 + 3 + 1},       {"Beta", true, "Beta", 1 + 1 + 1},
        {"Syntax", true, "Beta", 1 + 1},      // a file that does not parse: the first that builds
        {"Broken", true, "Beta", 1 + 4 + 1},  // problems in every root object
        {"Crates", true, "Crates", 1 + 1 + 3 + 1},  // the prefab is read in a step, once
    };
    for (const Case& c : CASES) {
        eng::World w{FixtureConfig()};
        w.Scenes().SetBuildList({"scenes/Broken.json", "scenes/Syntax.json", "scenes/Beta.json",
                                 "scenes/Alpha.json", "scenes/Crates.json"});
        coretest::Journal().clear();
        eng::LogCapture log;
        ASSERT_TRUE(w.Scenes().BeginLoadInSteps(c.scene)) << c.scene;
        size_t steps = 0;
        bool ok = false;
        // The callback is asked whether the step may go on, so returning false cuts the load into
        // its smallest steps. StepLoad returns true once the load is over, and ok then tells
        // whether a scene was loaded.
        while (!w.Scenes().StepLoad([] { return false; }, ok)) {
            ++steps;
            EXPECT_EQ(w.Scenes().ActiveScene()->name, "(none)") << c.scene;
            EXPECT_TRUE(coretest::Journal().empty()) << c.scene << ": created before the end";
            ASSERT_LT(steps, 100u) << c.scene;
        }
        // The loop body does not run for the step that finishes the load, so that one is added
        // here.
        EXPECT_EQ(steps + 1, c.steps) << c.scene;
        EXPECT_EQ(ok, c.ok) << c.scene;
        EXPECT_EQ(w.Scenes().ActiveScene()->name, c.active) << c.scene;
        // The warning must appear exactly when another scene than the requested one ended up
        // active.
        EXPECT_EQ(log.Contains(eng::LogLevel::Warning, "instead."),
                  c.active != std::string(c.scene))
            << c.scene;
    }
    // The same objects as at once, references across the steps resolved.
    UseBuildList({"Alpha"});
    ASSERT_TRUE(world.Scenes().BeginLoadInSteps("Alpha"));
    bool ok = false;
    while (!world.Scenes().StepLoad([] { return false; }, ok)) {
    }
    ASSERT_TRUE(ok);
    auto probes = world.FindObjectsOfType<Probe>();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(world.FindObjectsOfType<Quiet>().size(), 1u);
    // Picks the probe by label, so the check does not depend on the order in which
    // FindObjectsOfType returns them.
    Probe* a2 = probes[0]->label == "alpha2" ? probes[0] : probes[1];
    ASSERT_TRUE(a2->buddy);
    EXPECT_EQ(a2->buddy->label, "alpha");

    // Nothing to load, or no scene that builds: over at once, or at the end, as LoadSceneNow.
    eng::LogCapture log;
    EXPECT_FALSE(world.Scenes().BeginLoadInSteps("Gamma"));
    // ok is still true from the load above, so this also shows that StepLoad resets it when there
    // is nothing to load.
    EXPECT_TRUE(world.Scenes().StepLoad([] { return true; }, ok));
    EXPECT_FALSE(ok);
    UseBuildList({"Broken", "Syntax"});
    ASSERT_TRUE(world.Scenes().BeginLoadInSteps("Broken"));
    while (!world.Scenes().StepLoad([] { return true; }, ok)) {
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(world.ExitRequested());
    // A load that finds no usable scene leaves the previous one active.
    EXPECT_EQ(ActiveName(), "Alpha");
}

TEST_F(CoreScene, ALoadInStepsRunsEachCheckInAStepOfItsOwnAndFallsBackOnTheirProblems) {
    // Beta (one root object) with three checks: the first shares the root's step, each
    // other one comes after a step ends; the last one rejects Beta, so Alpha is loaded.
    UseBuildList({"Beta", "Alpha"});
    eng::LogCapture quiet;
    std::vector<std::string> ran;
    // name is captured by value because the loop variable is gone when the checks run, while ran
    // is captured by reference and must outlive the loads below.
    for (const char* name : {"a", "b", "c"})
        world.Scenes().AddValidator([&ran, name](const eng::BuildResult& b, eng::Problems& p) {
            // The parentheses make ":" join the std::string first; name + ":" alone would add two
            // char pointers and not compile.
            ran.push_back(name + (":" + b.file));
            if (std::string(name) == "c" && b.file == "scenes/Beta.json")
                p.Add(b.file, "/objects", "not this one");
        });
    ASSERT_TRUE(world.Scenes().BeginLoadInSteps("Beta"));
    std::vector<size_t> checksAfterStep;
    bool ok = false;
    while (!world.Scenes().StepLoad([] { return false; }, ok)) {
        checksAfterStep.push_back(ran.size());
        ASSERT_LT(checksAfterStep.size(), 100u);
    }
    // The finishing step is not in this list. In it Beta is dropped for the problem c reported,
    // and Alpha is built, checked and activated, which adds the last three entries of ran.
    EXPECT_EQ(checksAfterStep, (std::vector<size_t>{0, 1, 2, 3}));  // read, root + a, b, c
    EXPECT_TRUE(ok);
    EXPECT_EQ(ActiveName(), "Alpha");
    EXPECT_EQ(ran, (std::vector<std::string>{"a:scenes/Beta.json", "b:scenes/Beta.json",
                                             "c:scenes/Beta.json", "a:scenes/Alpha.json",
                                             "b:scenes/Alpha.json", "c:scenes/Alpha.json"}));
    // A build that already has problems is not checked, as at once.
    ran.clear();
    UseBuildList({"Broken", "Beta"});
    ASSERT_TRUE(world.Scenes().BeginLoadInSteps("Broken"));
    while (!world.Scenes().StepLoad([] { return false; }, ok)) {
    }
    EXPECT_FALSE(ok) << "Beta fails its check";
    // Broken is absent because its build already had problems. The checks added earlier stay in
    // force under the new build list, so c rejects Beta again and no scene remains.
    EXPECT_EQ(ran, (std::vector<std::string>{"a:scenes/Beta.json", "b:scenes/Beta.json",
                                             "c:scenes/Beta.json"}));
}

TEST_F(CoreScene, ObjectsCreatedInStepsGetTheirHooksInLoadSceneNowsOrderAndNothingEarly) {
    // Alpha's OnCreate/OnEnable as LoadSceneNow runs them, in one piece.
    UseBuildList({"Alpha", "Beta"});
    ASSERT_TRUE(world.Scenes().LoadSceneNow("Alpha"));
    // This has to be a copy, since the journal is cleared for each case below.
    const std::vector<std::string> atOnce = coretest::Journal();
    ASSERT_EQ(atOnce.size(), 5u);

    // How often a step is told to stop, and in how many steps the hooks then come.
    struct Case {
        const char* name;
        std::function<bool()> more;
        size_t stepsWithHooks;
    };
    const Case CASES[] = {
        {"stop at once", [] { return false; }, 2},  // A1, then A2 (Hidden makes none)
        {"never stop", [] { return true; }, 1},
    };
    for (const Case& c : CASES) {
        eng::World w{FixtureConfig()};
        w.Scenes().SetBuildList({"scenes/Alpha.json"});
        coretest::Journal().clear();
        int activated = 0;
        w.Scenes().onSceneActivated.Add([&](eng::Scene*) {
            ++activated;
            // Runs inside the activation event, so it proves that the five creation hooks have
            // already happened when listeners are told.
            EXPECT_EQ(coretest::Journal(), atOnce) << c.name << ": raised before the last object";
        });
        // The second argument spreads the creation of the objects over steps too. Without it, as
        // in the tests above, nothing is created before the last step.
        ASSERT_TRUE(w.Scenes().BeginLoadInSteps("Alpha", true));
        bool ok = false, done = false;
        size_t stepsWithHooks = 0;
        for (int step = 0; !done && step < 100; ++step) {
            size_t before = coretest::Journal().size();
            done = w.Scenes().StepLoad(c.more, ok);
            // Only a step in which the journal grew counts, so steps that merely read or build are
            // left out.
            if (coretest::Journal().size() > before) {
                ++stepsWithHooks;
                // Every object of the scene is the world's from the first OnCreate on.
                EXPECT_EQ(w.FindObjectsOfType<Probe>().size(), 2u) << c.name;
                EXPECT_EQ(w.Scenes().ActiveScene()->name, "Alpha") << c.name;
            }
            if (!done) {
                EXPECT_EQ(activated, 0) << c.name;
            }
        }
        ASSERT_TRUE(done) << c.name;
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(activated, 1) << c.name;
        EXPECT_EQ(coretest::Journal(), atOnce) << c.name;
        EXPECT_EQ(stepsWithHooks, c.stepsWithHooks) << c.name;
        // The same objects, references across the steps resolved.
        auto* a2 = w.FindWithTag("Untagged")->GetComponent<Probe>();
        ASSERT_TRUE(a2 && a2->buddy) << c.name;
        EXPECT_EQ(a2->buddy->label, "alpha") << c.name;
        // Stepping on after the end is allowed and reports at once that the load is over.
        EXPECT_TRUE(w.Scenes().StepLoad(c.more, ok)) << c.name << ": nothing is left to do";
    }

    // A new load while a scene is half made finishes that one first, and the next replaces it.
    eng::World w{FixtureConfig()};
    w.Scenes().SetBuildList({"scenes/Alpha.json", "scenes/Beta.json"});
    coretest::Journal().clear();
    ASSERT_TRUE(w.Scenes().BeginLoadInSteps("Alpha", true));
    bool ok = false;
    while (coretest::Journal().empty()) ASSERT_FALSE(w.Scenes().StepLoad([] { return false; }, ok));
    // The loop stops after the first step that ran hooks, so at this point only A1 has been
    // created and the other objects are still waiting for theirs.
    ASSERT_EQ(coretest::Joined(coretest::Journal()), "alpha.OnCreate alpha.OnEnable");
    ASSERT_TRUE(w.Scenes().BeginLoadInSteps("Beta", true));
    // No StepLoad has run since the new load began, so BeginLoadInSteps itself must have run
    // Alpha's outstanding hooks.
    EXPECT_EQ(coretest::Journal(), atOnce);
    while (!w.Scenes().StepLoad([] { return true; }, ok)) {
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(w.Scenes().ActiveScene()->name, "Beta");
    EXPECT_EQ(w.FindObjectsOfType<Quiet>().size(), 0u) << "Alpha's objects went with it";
}

TEST_F(CoreScene, ValidatorsRejectSceneData) {
    UseBuildList({"Alpha", "Beta"});
    world.Scenes().AddValidator([](const eng::BuildResult& b, eng::Problems& p) {
        if (b.ComponentsOfType<Quiet>().empty()) p.Add(b.file, "/objects", "needs a quiet one");
    });
    // Validate takes a build index and returns the problems without loading the scene.
    EXPECT_TRUE(world.Scenes().Validate(0).Empty());
    EXPECT_EQ(world.Scenes().Validate(1).Report(),
              "scenes/Beta.json: /objects: needs a quiet one\n");
    // True means that some scene was loaded, not necessarily the requested one: Beta has no Quiet,
    // fails the check, and Alpha takes its place. Callers that care must look at the active scene.
    ASSERT_TRUE(world.Scenes().LoadSceneNow("Beta"));
    EXPECT_EQ(ActiveName(), "Alpha");
}

TEST_F(CoreScene, BuildListFileIsCheckedToo) {
    eng::Problems problems;
    ASSERT_TRUE(world.Scenes().LoadBuildList(problems)) << problems.Report();
    EXPECT_EQ(world.Scenes().SceneCount(), 3);
    // A scene name may contain a space. If the name were missing, value_or would give -1 and the
    // comparison would fail without reading an empty optional.
    EXPECT_EQ(world.Scenes().IndexOfName("Level 2").value_or(-1), 1);
}

}  // namespace
