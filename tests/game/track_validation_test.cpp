// The level checks for the track objects, and what the objects do with data that slipped
// past them.
#include "game/core/triggerables/track_validation.hpp"

#include <gtest/gtest.h>

#include "game/core/gate_parent.hpp"
#include "game/core/triggerables/gate.hpp"
#include "tests/game/track_fixture.hpp"

namespace {

// Check runs ValidateTrack directly on a build result. Tests that need the objects running in the
// world use the fixture's Build instead.
class TrackValidation : public tracktest::TrackWorld {
protected:
    eng::BuildResult BuildOnly(const std::string& objects) {
        eng::Json doc = eng::Json::object();
        // The array becomes the document's objects member, which is why expected paths start with
        // /objects/ and an index. The file name given below is the one the problems must carry.
        doc["objects"] = eng::Json::parse(objects);
        return eng::BuildSceneDocument(*world, doc, "level.json");
    }
    eng::Problems Check(const std::string& objects) {
        eng::BuildResult built = BuildOnly(objects);
        // Faults of the build itself sit in a list of their own and fail here, so the returned
        // list holds what ValidateTrack found and nothing else.
        EXPECT_TRUE(built.Ok()) << built.problems.Report();
        eng::Problems problems;
        Core::Triggerables::ValidateTrack(built, problems);
        return problems;
    }
};

// A pair written out in full: gate A (Up) and gate B (Down), each with `insideA` /
// `insideB` inside objects; `extra` lands among the pair's children.
std::string Pair(const std::string& id, int insideA, int insideB,
                 const std::string& parentA = "#pair", const std::string& extra = "",
                 const std::string& movables = R"("movable1": "#a", "movable2": "#b")") {
    // Writes one gate whose references and children match: for gid a and inside 2 the refs are
    // #a/I0 and #a/I1, and the children are named I0 and I1. `parent` is pasted in as raw JSON, so
    // the caller supplies the quotes or null.
    auto gate = [&](const char* gid, const char* type, int inside, const std::string& parent) {
        std::string refs, kids;
        for (int i = 0; i < inside; ++i) {
            refs += std::string(i ? ", " : "") + "\"#" + gid + "/I" + std::to_string(i) + "\"";
            kids += std::string(i ? ", " : "") + R"({"name": "I)" + std::to_string(i) + "\"}";
        }
        return std::string(R"({"name": ")") + gid + R"(", "id": ")" + gid +
               R"(", "components": {"Gate": {"type": ")" + type + R"(", "objectsInside": [)" +
               refs + R"(], "parent": )" + parent + R"(}}, "children": [)" + kids + "]}";
    };
    // An empty parentA becomes a JSON null, for a gate that names no pair; any other value becomes
    // a quoted reference.
    std::string pr = parentA.empty() ? "null" : "\"" + parentA + "\"";
    // The argument `id` sets just the pair's name; its reference id is fixed, so links to it read
    // #pair whatever the name. Gate a takes the parent under test, while b names this pair in
    // every case.
    return R"({"name": ")" + id + R"(", "id": "pair", "components": {"GateParent": {)" + movables +
           R"(}}, "children": [)" + gate("a", "Up", insideA, pr) + ", " +
           gate("b", "Down", insideB, "\"#pair\"") + extra + "]}";
}

// Each case also states where the problem must be reported: a fault of the pair as a whole at the
// pair's path, a fault of a single gate at that gate's path.
TEST_F(TrackValidation, BrokenGatePairsAreNamedWithTheirPlace) {
    struct Case {
        const char* name;
        std::string objects;
        const char* path;
        const char* message;
    };
    // A second pair for a gate to name wrongly. It stands first in its document, so the pair under
    // test moves to /objects/1. Having no gates or carriers, it draws problems of its own, which
    // the search below tolerates.
    const std::string other =
        R"({"name": "Other", "id": "other", "components": {"GateParent": {}}})";
    // A message may be just the start of the full text, since it is looked for inside it. In the
    // switched-off case G2 is not itself inactive but sits under an inactive object, which is
    // enough to leave it out of the count.
    const Case cases[] = {
        {"one gate",
         R"([{"name": "Solo", "id": "s", "components": {"GateParent": {"movable1": "#s", "movable2": "#s"}},
              "children": [{"name": "G", "components": {"Gate": {"objectsInside": ["#s/G/I"], "parent": "#s"}},
                            "children": [{"name": "I"}]}]}])",
         "/objects/0",
         "gate pair \"Solo\" has 1 active gates among itself and its children; a pair needs "
         "exactly two"},
        {"three gates",
         "[" +
             Pair(
                 "Trio", 1, 1, "#pair",
                 R"(, {"name": "c", "components": {"Gate": {"objectsInside": ["#pair/c/I"], "parent": "#pair"}},
                          "children": [{"name": "I"}]})") +
             "]",
         "/objects/0", "gate pair \"Trio\" has 3 active gates"},
        {"a gate switched off",
         R"([{"name": "Half", "id": "h", "components": {"GateParent": {"movable1": "#h", "movable2": "#h"}},
              "children": [{"name": "G1", "components": {"Gate": {"objectsInside": ["#h/G1/I"], "parent": "#h"}},
                            "children": [{"name": "I"}]},
                           {"name": "Off", "active": false, "children": [
                             {"name": "G2", "components": {"Gate": {"objectsInside": ["#h/Off/G2/I"], "parent": "#h"}},
                              "children": [{"name": "I"}]}]}]}])",
         "/objects/0", "gate pair \"Half\" has 1 active gates"},
        {"no inside objects", "[" + Pair("Empty", 0, 0) + "]", "/objects/0/children/0",
         "gate \"a\" has no inside objects; it needs at least one"},
        {"down gate shorter", "[" + Pair("Short", 3, 2) + "]", "/objects/0/children/1",
         "gate \"b\" (the pair's lowering gate) has 2 inside objects, fewer than the 3 of raising "
         "gate \"a\""},
        {"gate of another pair", "[" + other + ", " + Pair("Mine", 1, 1, "#other") + "]",
         "/objects/1/children/0",
         "gate \"a\" sits in gate pair \"Mine\" but its parent names pair \"Other\""},
        {"gate without a pair named", "[" + Pair("Unnamed", 1, 1, "") + "]",
         "/objects/0/children/0",
         "gate \"a\" sits in gate pair \"Unnamed\" but its parent names no pair"},
        {"gate outside every pair",
         R"([{"name": "Stray", "components": {"Gate": {"objectsInside": ["#i"]}}, "children": [{"name": "I", "id": "i"}]}])",
         "/objects/0", "gate \"Stray\" is not inside a gate pair"},
        {"carriers missing", "[" + Pair("Loose", 1, 1, "#pair", "", R"("movable1": "#a")") + "]",
         "/objects/0",
         "gate pair \"Loose\": movable1 and movable2 must name the two gate carriers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Problems problems = Check(c.objects);
        ASSERT_FALSE(problems.Empty());
        // One problem must match in file, path and message together; others beside it are allowed,
        // as a broken pair can break several rules.
        bool found = false;
        for (const auto& p : problems.List())
            found |= p.file == "level.json" && p.path == c.path &&
                     p.message.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << "wanted " << c.path << ": " << c.message << "\ngot:\n"
                           << problems.Report();
    }
}

// Stricter than the pair test: each object lacks one thing, so there must be exactly one problem
// with exactly this message. The last two cases start from a prefab and null one field through its
// override.
TEST_F(TrackValidation, OtherTrackObjectsNeedWhatTheyUse) {
    struct Case {
        const char* objects;
        const char* message;
    };
    const Case cases[] = {
        {R"([{"name": "Coin", "components": {"MoneyCollectable": {}}}])",
         "coin \"Coin\": moneyCollectedEffectPrefab is not set"},
        {R"([{"name": "Bomb", "components": {"DeathCollectable": {}}}])",
         "deadly pickup \"Bomb\": deathEffectPrefab is not set"},
        {R"([{"name": "Wall", "components": {"Wall": {}}}])",
         "wall \"Wall\" needs a BoxCollider on the same object"},
        {R"([{"prefab": "track/finish_line", "override": {"FinishLine": {"flagT": null}}}])",
         "finish line \"FinishLine\": flagT is not set"},
        {R"([{"prefab": "effects/fireworks", "override": {"FireworkManager": {"confetti": null}}}])",
         "fireworks \"Fireworks\": confetti is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        eng::Problems problems = Check(c.objects);
        ASSERT_EQ(problems.Size(), 1u) << problems.Report();
        EXPECT_EQ(problems.List()[0].message, c.message);
    }
}

TEST_F(TrackValidation, TheShippedTrackObjectsPassAndABrokenLevelIsRefused) {
    // The track's own checks alone: the fixture levels leave out what other parts need.
    world->Scenes().SetBuildList({"scenes/track_test.json", "scenes/broken_gates.json"});
    world->Scenes().AddValidator(&Core::Triggerables::ValidateTrack);
    EXPECT_TRUE(world->Scenes().Validate(0).Empty()) << world->Scenes().Validate(0).Report();

    eng::Problems broken = world->Scenes().Validate(1);
    EXPECT_NE(
        broken.Report().find(
            "scenes/broken_gates.json: /objects/1/children/1: gate \"DownGate\" has no inside "
            "objects; it needs at least one"),
        std::string::npos)
        << broken.Report();
    // Expected in the same report as the missing inside objects, so checking must go on after the
    // first fault it finds.
    EXPECT_NE(broken.Report().find("fewer than the 4 of raising gate \"UpGate\""),
              std::string::npos)
        << broken.Report();

    eng::LogCapture log;
    // The result is true although the named scene is refused, because the load falls back to
    // track_test; success alone does not tell which scene is running.
    ASSERT_TRUE(world->Scenes().LoadSceneNow("broken_gates"));
    EXPECT_EQ(world->Scenes().ActiveScene()->name, "track_test")
        << "the first level that passes is loaded instead";
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Scene \"broken_gates\" cannot be loaded"));
}

// Covers pairs that never met the validator: the fault must be logged from OnCreate or
// OnPlayerEnter, and the world must keep stepping.
TEST_F(TrackValidation, APairThatSlippedPastTheCheckFailsLoudlyNotBadly) {
    // Committed straight to the world, as a prefab spawned at run time would be.
    eng::LogCapture log;
    Build(
        R"([{"name": "Solo", "components": {"GateParent": {}}, "children": [{"name": "G", "components": {"Gate": {}}}]}])");
    EXPECT_TRUE(
        log.Contains(eng::LogLevel::Error,
                     "Solo (GateParent) OnCreate: a gate pair needs two active gates, found 1"));

    // Drops the first pair's errors, so the checks below can be met only by the second pair.
    log.Clear();
    // Both gates have a trigger box and a parent but no inside objects. Y stands at z 30, far from
    // the origin where the character is put, so X is the one it enters.
    auto roots = Build(
        R"([{"name": "Bare", "id": "bare", "components": {"GateParent": {"movable1": "#x", "movable2": "#y"}},
        "children": [
            {"name": "X", "id": "x", "components": {"Gate": {"parent": "#bare"}, "BoxCollider": {"isTrigger": true, "size": [2, 2, 2]}}},
            {"name": "Y", "id": "y", "transform": {"position": [0, 0, 30]},
             "components": {"Gate": {"type": "Down", "parent": "#bare"}, "BoxCollider": {"isTrigger": true, "size": [2, 2, 2]}}}
        ]}])");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_TRUE(
        log.Contains(eng::LogLevel::Error,
                     "Bare (GateParent) OnCreate: no inside object at index 0 (the gate has 0)"))
        << "the error names the pair";

    // The character runs into what is left: the fault is logged with the gate's name.
    Core::Player* p = SpawnPlayer();
    ASSERT_NE(p, nullptr);
    log.Clear();
    MoveTo(p, {0, 0, 0});
    Steps(2);
    EXPECT_TRUE(
        log.Contains(eng::LogLevel::Error, "(Gate) OnPlayerEnter: no inside object at index 0"))
        << "the frame goes on";
    EXPECT_FLOAT_EQ(p->EvolutionRate(), 0.25f);
}

}  // namespace
