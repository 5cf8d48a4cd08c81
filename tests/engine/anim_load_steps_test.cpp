// A controller loaded a clip per step must be the controller loaded at once: the same
// clips, keys and slopes to the bit (so every pose samples the same), the same states and
// transitions, and for a broken or oddly written file the same report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/loop/world.hpp"
#include "tests/engine/anim_compare.hpp"

namespace fs = std::filesystem;
using eng::AnimatorController;

namespace {

// Every difference between two controllers, as text ("" when they are the same).
std::string Differences(const eng::AnimatorController& a, const eng::AnimatorController& b) {
    std::string out;
    // Adds a label for each mismatch and carries on, so one failed test lists all the parts that
    // differ instead of only the first.
    auto differ = [&](bool same, const std::string& what) {
        if (!same) out += what + "; ";
    };
    differ(a.name == b.name && a.defaultState == b.defaultState, "name or default state");
    differ(a.triggers == b.triggers, "triggers");
    differ(a.states.size() == b.states.size(), "state count");
    // Runs to the shorter list, so a missing state shows up as the count message above and never
    // as a read past the end. Floats are compared by their bytes: 0.0 and -0.0 count as different,
    // which == would let through.
    for (size_t i = 0; i < std::min(a.states.size(), b.states.size()); ++i)
        differ(a.states[i].name == b.states[i].name && a.states[i].clip == b.states[i].clip &&
                   std::memcmp(&a.states[i].speed, &b.states[i].speed, sizeof(float)) == 0,
               "state " + a.states[i].name);
    differ(a.transitions.size() == b.transitions.size(), "transition count");
    // Transitions are labelled by index, so a pair swapped in the file order is reported at both
    // places.
    for (size_t i = 0; i < std::min(a.transitions.size(), b.transitions.size()); ++i) {
        const auto &x = a.transitions[i], &y = b.transitions[i];
        differ(x.from == y.from && x.to == y.to && x.trigger == y.trigger &&
                   std::memcmp(&x.blend, &y.blend, sizeof(float)) == 0,
               "transition " + std::to_string(i));
    }
    differ(a.clips.size() == b.clips.size(), "clip count");
    for (size_t c = 0; c < std::min(a.clips.size(), b.clips.size()); ++c)
        out += anim_compare::ClipDifferences(a.clips[c], b.clips[c]);
    return out;
}

// What one way of loading gave. The shared pointer keeps the controller usable after the loader's
// own World is gone; `steps` stays 0 for a load made at once.
struct Loaded {
    std::shared_ptr<const eng::AnimatorController> controller;
    std::string error;
    int steps = 0;
};

// Builds a World of its own, as the stepped loader does, so the two results come from separate
// loads and can be compared.
Loaded LoadAtOnce(const eng::WorldConfig& config, const std::string& name) {
    eng::World world(config);
    Loaded l;
    l.controller = AnimatorController::LoadAsset(world, name, l.error);
    return l;
}

// In steps, then through the cache the build reads.
Loaded LoadInSteps(const eng::WorldConfig& config, const std::string& name) {
    eng::World world(config);
    Loaded l;
    auto steps = AnimatorController::LoadAssetInSteps(world, name);
    // The call that reports the end is counted too, so a load with nothing to split gives 1. The
    // limit of 1000 keeps a load that never finishes from hanging the test.
    do {
        ++l.steps;
    } while (!steps->Step() && l.steps < 1000);
    // Step only says whether the work is done; the controller and the error text are both picked
    // up here.
    l.controller = AnimatorController::LoadAsset(world, name, l.error);
    return l;
}

TEST(AnimatorControllerInSteps, TheGameControllersComeOutTheSameToTheBitAndPoseTheSame) {
    eng::WorldConfig config;  // the game's content
    for (const char* name : {"character", "beloved", "flag"}) {
        const Loaded eager = LoadAtOnce(config, name), stepped = LoadInSteps(config, name);
        // Fatal checks, because both pointers are dereferenced below.
        ASSERT_TRUE(eager.controller) << eager.error;
        ASSERT_TRUE(stepped.controller) << stepped.error;
        EXPECT_EQ(Differences(*stepped.controller, *eager.controller), "") << name;
        // The rest of the file, a step per clip, then the states.
        EXPECT_EQ(stepped.steps, static_cast<int>(eager.controller->clips.size()) + 2) << name;
        // Every state's clip sampled across its length and past its end.
        for (const eng::AnimState& state : eager.controller->states) {
            const eng::AnimClip* a = eager.controller->FindClip(state.clip);
            const eng::AnimClip* b = stepped.controller->FindClip(state.clip);
            ASSERT_TRUE(a && b) << name << " " << state.name;
            for (int i = 0; i <= 64; ++i) {
                // The 65 samples run from 0 to 1.25 times the length. For a clip of 1 s, i = 51
                // asks for 0.996 s and i = 52 for 1.016 s, so the last 13 samples lie past the
                // end, where ClipTime decides which time is used.
                const float t = a->ClipTime(a->length * 1.25f * static_cast<float>(i) / 64);
                for (size_t k = 0; k < a->tracks.size(); ++k) {
                    const glm::vec4 x = a->tracks[k].Sample(t), y = b->tracks[k].Sample(t);
                    ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0)
                        << name << " " << state.name << " at " << t << " " << a->tracks[k].path;
                }
            }
        }
    }
}

// Gives each test an empty content folder as the only content root, so a name can't be found in
// the game's own content instead.
class AnimatorControllerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps tests that run side by side in separate processes out of each
        // other's folder.
        root = fs::path(::testing::TempDir()) / ("anim_steps-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "anim");
        config.contentRoots = {root.string()};
    }
    void TearDown() override { fs::remove_all(root); }
    // Replaces any earlier file of that name. Binary mode keeps the odd line ends of the cases as
    // written, and the temporary stream closes at the end of the statement, so the text is on disk
    // before a load reads it.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(root / "anim" / (name + ".json"), std::ios::binary) << text;
    }
    fs::path root;
    eng::WorldConfig config;
};

TEST_F(AnimatorControllerFiles, AnyFileLoadsInStepsAsItDoesAtOnce) {
    // The one state plays clip "A", so a case can only load if its clips include an "A".
    const std::string states = R"("states": [{"name": "A", "clip": "A"}])";
    const std::string a =
        R"({"name": "A", "length": 1, "tracks": [{"path": "Arm", "property": "rotation",
        "interpolation": "smooth", "keys": [[0, [0, 0, 0]], [0.5, [0, 90, 0]], [1, [0, 0, 0]]]}]})";
    const std::string b = R"({"name": "B", "length": 2, "loop": false, "tracks": []})";
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        int steps;  // 0: not checked
    };
    // A split load takes one step for the rest of the file, one per clip and one for the states:
    // two clips give 1 + 2 + 1 = 4. A syntax error inside the second clip ends it at that clip, 1
    // + 2 = 3, while an unknown key there still runs to 4. Where the text around the clips is
    // broken, or the list can't be singled out, 1 is expected. With "clips" given twice the later
    // list counts: the first has only "B", yet the load succeeds.
    const Case CASES[] = {
        {"two clips", "{\"clips\": [" + a + ", " + b + "], " + states + "}", true, 4},
        {"clips last, odd spacing", "\n{ " + states + " ,\"clips\"\t:\r\n[ " + a + " ] }\n", true,
         3},
        {"brackets and quotes inside names",
         R"({"clips": [{"name": "A", "length": 1, "tracks": []}, {"name": "}]\"[{", "length": 1}], )" +
             states + "}",
         true, 4},
        {"no clips", "{\"clips\": [], " + states + "}", false, 2},
        {"no list of clips", "{" + states + "}", false, 1},
        {"clips not a list", "{\"clips\": {}, " + states + "}", false, 1},
        {"clips twice", "{\"clips\": [" + b + "], \"clips\": [" + a + "], " + states + "}", true,
         1},
        {"clips spelt with an escape", "{\"cl\\u0069ps\": [" + a + "], " + states + "}", true, 1},
        {"a problem in the second clip",
         "{\"clips\": [" + a + ", {\"name\": \"B\", \"length\": 1, \"lopo\": 1}], " + states + "}",
         false, 4},
        {"a syntax error in the second clip",
         "{\"clips\": [" + a + ",\n {\"name\": \"B\" \"length\": 1}], " + states + "}", false, 3},
        {"a trailing comma in the clips", "{\"clips\": [" + a + ", ], " + states + "}", false, 1},
        {"a number out of range in a clip",
         "{\"clips\": [{\"name\": \"A\", \"length\": 1e400}], " + states + "}", false, 2},
        {"a syntax error after the clips", "{\"clips\": [" + a + "], \"states\": [}", false, 1},
        {"text after the document", "{\"clips\": [" + a + "], " + states + "} x", false, 1},
        {"a list, not an object", "[{\"clips\": [" + a + "]}]", false, 1},
        {"an unclosed string", "{\"clips\": [{\"name\": \"A}]", false, 1},
        {"empty", "", false, 1},
    };
    for (const Case& c : CASES) {
        Write("c", c.text);
        const Loaded eager = LoadAtOnce(config, "c"), stepped = LoadInSteps(config, "c");
        // Pins the outcome itself; comparing the two loads alone would also pass if both went
        // wrong in the same way.
        EXPECT_EQ(static_cast<bool>(eager.controller), c.ok) << c.what << ": " << eager.error;
        EXPECT_EQ(stepped.error, eager.error) << c.what;
        ASSERT_EQ(static_cast<bool>(stepped.controller), static_cast<bool>(eager.controller))
            << c.what;
        if (eager.controller) {
            EXPECT_EQ(Differences(*stepped.controller, *eager.controller), "") << c.what;
        }
        if (c.steps) {
            EXPECT_EQ(stepped.steps, c.steps) << c.what;
        }
    }
    // Names that are no file, or not a name at all.
    for (const char* name : {"missing", "../anim/c", ""}) {
        const Loaded eager = LoadAtOnce(config, name), stepped = LoadInSteps(config, name);
        EXPECT_FALSE(stepped.controller) << name;
        EXPECT_EQ(stepped.error, eager.error) << name;
        // With no file to read there is nothing to split, so the first step is also the last.
        EXPECT_EQ(stepped.steps, 1) << name;
    }
}

TEST_F(AnimatorControllerFiles, ALoadInStepsAfterTheControllerIsCachedDoesNothing) {
    Write("c",
          R"({"clips": [{"name": "A", "length": 1}], "states": [{"name": "A", "clip": "A"}]})");
    // One World for the whole test, since its cache is what is being tested.
    eng::World world(config);
    std::string error;
    auto first = AnimatorController::LoadAsset(world, "c", error);
    ASSERT_TRUE(first) << error;
    Write("c", "broken now");  // not read again
    auto steps = AnimatorController::LoadAssetInSteps(world, "c");
    EXPECT_TRUE(steps->Step());
    // Compares pointers: the cached object itself must come back, not an equal one built again.
    EXPECT_EQ(AnimatorController::LoadAsset(world, "c", error), first);
    // A live reload between the steps: the stale result is dropped, the next load reads afresh.
    Write(
        "c",
        R"({"clips": [{"name": "A", "length": 1}, {"name": "B", "length": 1}], "states": [{"name": "A", "clip": "A"}]})");
    // Drops the cached controller; without this the new text would not be read.
    world.content.Invalidate();
    steps = AnimatorController::LoadAssetInSteps(world, "c");
    // Two clips need four steps, so the load is now under way with the old text when the file
    // changes below.
    EXPECT_FALSE(steps->Step());
    Write("c",
          R"({"clips": [{"name": "C", "length": 1}], "states": [{"name": "C", "clip": "C"}]})");
    world.content.Invalidate();
    // The overtaken load must still come to an end, or this loop never does.
    while (!steps->Step()) {
    }
    auto now = AnimatorController::LoadAsset(world, "c", error);
    ASSERT_TRUE(now) << error;
    // Clip "C" is only in the newest text. Had the overtaken load stored its result, the
    // controller would hold "A" and "B" instead.
    EXPECT_TRUE(now->FindClip("C"));
}

}  // namespace
