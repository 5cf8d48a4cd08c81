// Keyframed clips: sampling of each interpolation, loop and hold, cross-fades, the rest
// pose, rotations the short way round, the phase in which poses are written, and the
// problems of the track format.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"

using eng::Animator;
using eng::AnimatorController;
using eng::Json;

namespace {

// Parses doc and expects success, putting the collected problems in the failure text. The check is
// an EXPECT because gtest's fatal asserts cannot be used in a function that returns a value. After
// a failure the caller therefore gets null back and the test runs on. The controller is given the
// name "test" here, since the document text carries none.
std::shared_ptr<AnimatorController> ParseOk(const std::string& doc) {
    eng::Problems problems;
    auto c = AnimatorController::Parse(Json::parse(doc), "anim/test.json", problems);
    EXPECT_NE(c, nullptr) << problems.Report();
    if (c) c->name = "test";
    return c;
}

// One clip "A" of length 2 holding one track, as a controller.
std::string OneTrack(const std::string& track, bool loop = false) {
    // The track text is pasted as it stands between the brackets of the list, so a caller may pass
    // several tracks parted by commas, and some tests do. The single state "A" is also the state a
    // controller starts in, because no defaultState is named.
    return R"({"clips": [{"name": "A", "length": 2, "loop": )" +
           std::string(loop ? "true" : "false") + R"(, "tracks": [)" + track +
           R"(]}], "states": [{"name": "A", "clip": "A"}]})";
}

// Shows its target in its Update.
class Shower : public eng::Component {
public:
    // Must be set after AddComponent; while it is null, Update does nothing.
    eng::SceneObject* target = nullptr;
    void Update() override {
        if (target) target->SetActive(true);
    }
};

// glm::yaw comes from an arcsine, so the result stays within -90 to 90 degrees. A turn of 170
// degrees reads as 10 and a turn of 180 reads as 0, so use this only for angles near the front.
float YawOf(const glm::quat& q) { return glm::degrees(glm::yaw(q)); }

// A model: Model > Body > Arm, and Model > Leg, with a rest pose that is not identity.
class PoseTest : public ::testing::Test {
protected:
    // Declared first because members are initialised in order of declaration and the objects below
    // are created through it.
    eng::World world;
    eng::SceneObject* model = world.CreateObject("Model");
    eng::SceneObject* body = world.CreateObject("Body");
    eng::SceneObject* arm = world.CreateObject("Arm");
    eng::SceneObject* leg = world.CreateObject("Leg");
    Animator* anim = nullptr;

    // The local values are set before any test adds an Animator, so they are the rest pose that
    // tests expect back: arm at (0.3, 1, 0) rolled by 15 degrees, leg at (0.1, 0.5, 0). None of
    // the checked rest values is zero, so a channel sent to rest cannot be mistaken for one sent
    // to zero. The object names matter as well, since track paths such as "Body/Arm" are looked up
    // by them.
    void SetUp() override {
        body->GetTransform().SetParent(&model->GetTransform(), false);
        arm->GetTransform().SetParent(&body->GetTransform(), false);
        leg->GetTransform().SetParent(&model->GetTransform(), false);
        arm->GetTransform().SetLocalPosition({0.3f, 1, 0});
        arm->GetTransform().SetLocalEulerAngles({0, 0, 15});
        leg->GetTransform().SetLocalPosition({0.1f, 0.5f, 0});
    }
    // Gives the model an Animator and starts it on the document. playBlend is zeroed before the
    // controller goes in, so the poses are the clip's exact values, with no easing in from an
    // earlier pose. A test that wants the easing sets playBlend again afterwards.
    void Use(const std::string& doc) {
        anim = model->AddComponent<Animator>();
        anim->playBlend = 0;
        anim->SetController(ParseOk(doc));
    }
    // Whole frames of at most 0.05 s (the world clamps longer ones).
    void Frame(float seconds) {
        // The body runs before the condition is tested, so Frame(0) still gives one frame of zero
        // length. Frame(0.5) gives ten frames of 0.05 s. Repeated subtraction can leave a tiny
        // rounding remainder, and the 1e-6 limit keeps that from becoming a frame of its own.
        do {
            const float dt = std::min(seconds, 0.05f);
            world.Frame(dt);
            seconds -= dt;
        } while (seconds > 1e-6f);
    }
    glm::vec3 ArmPos() const { return arm->GetTransform().LocalPosition(); }
};

struct SampleCase {
    const char* interpolation;
    float time;
    glm::vec3 expected;
};

TEST_F(PoseTest, SamplesEachInterpolationAtAndBetweenKeys) {
    // Keys (0,0,0) at 0 s, (10,20,30) at 1 s, (10,0,0) at 2 s. The smooth slope at the
    // middle key is (v2 - v0) / 2 s = (5, 0, 0)/s and flat at the ends, so half-way
    // into the first span x = 0.5 * 10 - 0.125 * 5 = 4.375.
    const SampleCase cases[] = {
        {"step", 0.0f, {0, 0, 0}},      {"step", 0.5f, {0, 0, 0}},
        {"step", 1.0f, {10, 20, 30}},   {"step", 1.9f, {10, 20, 30}},
        {"linear", 0.5f, {5, 10, 15}},  {"linear", 1.0f, {10, 20, 30}},
        {"linear", 1.5f, {10, 10, 15}}, {"smooth", 0.5f, {4.375f, 10, 15}},
        {"smooth", 1.0f, {10, 20, 30}}, {"smooth", 1.5f, {10.625f, 10, 15}},
        {"linear", 2.0f, {10, 0, 0}},   {"smooth", 2.0f, {10, 0, 0}},
    };
    for (const SampleCase& c : cases) {
        eng::Problems problems;
        auto ctrl = AnimatorController::Parse(
            Json::parse(OneTrack(
                std::string(R"({"path": "Body/Arm", "property": "position", "interpolation": ")") +
                c.interpolation +
                R"(", "keys": [[0, [0, 0, 0]], [1, [10, 20, 30]], [2, [10, 0, 0]]]})")),
            "anim/test.json", problems);
        // A null controller ends the whole test here, not just this case, because the next line
        // reads through the pointer.
        ASSERT_NE(ctrl, nullptr) << problems.Report();
        // Sample returns four components. A position uses the first three, so the fourth is left
        // out of the comparison.
        const glm::vec4 v = ctrl->clips[0].tracks[0].Sample(c.time);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-4f)
                << c.interpolation << " at " << c.time << " [" << i << "]";
    }
}

// Runs the same keys twice, moving at 2 units a second. 2.5 s wraps to 0.5 s in the looping clip,
// which gives x = 1, while the other clip stays at its last key, x = 4.
TEST_F(PoseTest, ALoopWrapsAndAClipThatDoesNotLoopHoldsItsLastKey) {
    const char* track =
        R"({"path": "Body/Arm", "property": "position", "keys": [[0, [0, 0, 0]], [2, [4, 0, 0]]]})";
    for (bool loop : {true, false}) {
        // The second pass must not find the first pass's Animator still on the model, or two of
        // them would pose the same arm. The frame of zero length runs between the removal and the
        // new Animator without moving time on.
        world.Destroy(model->GetComponent<Animator>());
        Frame(0);
        Use(OneTrack(track, loop));
        // 2.5 s into a 2 s clip: a quarter of the way once more, or the last key held.
        for (int i = 0; i < 5; ++i) Frame(0.5f);
        EXPECT_NEAR(ArmPos().x, loop ? 1.0f : 4.0f, 1e-4f) << (loop ? "loop" : "hold");
    }
}

TEST_F(PoseTest, ASmoothLoopRunsOnAcrossItsSeam) {
    // 0 -> 4 -> 0 over 2 s: with the seam joined, the slope at the ends is the slope
    // through the keys either side of it (zero here, by symmetry) and the curve is the
    // same just before and just after the wrap.
    Use(OneTrack(R"({"path": "Body/Arm", "property": "position", "interpolation": "smooth",
                    "keys": [[0, [0, 0, 0]], [0.5, [2, 0, 0]], [1, [4, 0, 0]], [2, [0, 0, 0]]]})",
                 true));
    // The slopes are already worked out at this point, though no frame has run yet.
    const auto& track = anim->Controller()->clips[0].tracks[0];
    // Across the seam the neighbours are 4 at 1 s and 2 at 0.5 s: (2 - 4) / 1.5 s.
    EXPECT_NEAR(track.slopes.front().x, -4.0f / 3, 1e-5f);
    // Compared exactly, since both ends describe the same point of the loop and any difference
    // would show as a kink there.
    EXPECT_EQ(track.slopes.front(), track.slopes.back());
    // With a slope of -4/3 the curve is about 0.00133 above zero 1 ms before the seam and as far
    // below it 1 ms after. The two samples differ by about 0.0027, well inside the 0.01 allowed.
    EXPECT_NEAR(track.Sample(1.999f).x, track.Sample(0.001f).x, 0.01f);
    // The same keys in a clip that does not loop are flat at the ends.
    auto once =
        ParseOk(OneTrack(R"({"path": "Body/Arm", "property": "position", "interpolation": "smooth",
                    "keys": [[0, [0, 0, 0]], [0.5, [2, 0, 0]], [1, [4, 0, 0]], [2, [0, 0, 0]]]})"));
    EXPECT_EQ(once->clips[0].tracks[0].slopes.front(), glm::vec4(0));
}

TEST_F(PoseTest, StateSpeedScalesTheClipTime) {
    Use(R"({"clips": [{"name": "A", "length": 2, "loop": false, "tracks": [
             {"path": "Leg", "property": "position", "keys": [[0, [0, 0, 0]], [2, [2, 0, 0]]]}]}],
            "states": [{"name": "A", "clip": "A", "speed": 2}]})");
    // 0.25 s of world time at speed 2 is 0.5 s of clip time. The leg moves 1 unit per clip second,
    // so x is 0.5; without the speed it would be 0.25.
    Frame(0.25f);
    EXPECT_NEAR(leg->GetTransform().LocalPosition().x, 0.5f, 1e-4f);
}

TEST_F(PoseTest, CrossFadesHalfWayAndSendsUntouchedChannelsToRest) {
    // A holds the arm up at x = 0; B animates only the leg. Blending from A to B over
    // 0.2 s, half-way the arm is half back to rest; after the blend it is at rest.
    Use(R"({"clips": [
              {"name": "A", "length": 1, "tracks": [{"path": "Body/Arm", "property": "position", "keys": [[0, [0, 3, 0]]]},
                                                    {"path": "Body/Arm", "property": "rotation", "keys": [[0, [0, 0, 0]]]}]},
              {"name": "B", "length": 1, "tracks": [{"path": "Leg", "property": "position", "keys": [[0, [1, 1, 1]]]}]}],
            "states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}],
            "triggers": ["B"], "transitions": [{"from": "*", "to": "B", "trigger": "B", "blend": 0.2}]})");
    // One frame in state A puts the arm on A's keys, so the blend below starts from a known pose.
    Frame(0.05f);
    EXPECT_NEAR(ArmPos().y, 3.0f, 1e-5f);
    EXPECT_NEAR(ArmPos().x, 0.0f, 1e-5f);
    // The trigger only marks the transition as wanted. The next frame takes it, and that frame's
    // own time already counts towards the blend.
    anim->SetTrigger("B");
    Frame(0.1f);
    // The numbers below mean something only if the transition was taken, so a wrong state stops
    // the test here.
    ASSERT_EQ(anim->CurrentState(), "B");
    // Two frames of 0.05 s are half of the 0.2 s blend. Clip B has no arm track, so its side of
    // the mix is the arm's rest pose, and x goes from 0 half-way to 0.3. Clip A has no leg track,
    // so for the leg A's side is the rest pose: (0.1 + 1) / 2 = 0.55.
    EXPECT_NEAR(anim->BlendWeight(), 0.5f, 1e-5f);
    EXPECT_NEAR(ArmPos().y, 2.0f, 1e-4f);  // half-way from 3 to the rest 1
    EXPECT_NEAR(ArmPos().x, 0.15f, 1e-4f);
    EXPECT_NEAR(leg->GetTransform().LocalPosition().x, 0.55f,
                1e-4f);  // half-way from rest 0.1 to 1
    // Brings the time since the trigger to 0.3 s, past the end of the blend. The roll is checked
    // too, because A had turned the arm to 0 degrees and B says nothing about it, so only the
    // return to rest can bring back the 15.
    Frame(0.2f);
    EXPECT_NEAR(ArmPos().y, 1.0f, 1e-5f);
    EXPECT_NEAR(glm::degrees(glm::roll(arm->GetTransform().LocalRotation())), 15.0f, 1e-3f);
}

TEST_F(PoseTest, RotationsTurnTheShortWayRound) {
    // 10 to 350 degrees is 20 degrees through 0, never 340 through 180, both between
    // keys and across a cross-fade between states at 170 and -170 (through 180).
    Use(R"({"clips": [
              {"name": "A", "length": 1, "tracks": [{"path": "Leg", "property": "rotation", "keys": [[0, [0, 10, 0]], [1, [0, 350, 0]]]}]},
              {"name": "B", "length": 1, "tracks": [{"path": "Leg", "property": "rotation", "keys": [[0, [0, 170, 0]]]}]},
              {"name": "C", "length": 1, "tracks": [{"path": "Leg", "property": "rotation", "keys": [[0, [0, -170, 0]]]}]}],
            "states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}, {"name": "C", "clip": "C"}],
            "triggers": ["C"], "transitions": [{"from": "*", "to": "C", "trigger": "C", "blend": 0.2}]})");
    // The way from 10 to 350 degrees is 20 degrees backwards. At 0.5 s that is 10 - 10 = 0, and at
    // 0.75 s it is 10 - 15 = -5. Going the long way round, the leg would face 180 at the half-way
    // point.
    Frame(0.5f);
    EXPECT_NEAR(YawOf(leg->GetTransform().LocalRotation()), 0.0f, 1e-3f);
    Frame(0.25f);
    EXPECT_NEAR(YawOf(leg->GetTransform().LocalRotation()), -5.0f, 1e-3f);
    // playBlend is still 0, so one short frame puts the leg at B's 170 degrees in full before the
    // fade to C begins.
    anim->Play("B");
    Frame(0.01f);
    anim->SetTrigger("C");
    // Half of the 0.2 s blend. The short way from 170 to -170 is 20 degrees through 180, so the
    // middle faces exactly backwards.
    Frame(0.1f);
    const glm::quat q = leg->GetTransform().LocalRotation();
    // A quaternion and its negative are the same rotation, so the absolute dot product is 1 when
    // the two match, whichever sign comes out. The yaw angle cannot decide this, since it reads 0
    // for both 0 and 180 degrees.
    EXPECT_NEAR(std::abs(glm::dot(q, glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0)))), 1.0f,
                1e-4f)
        << "half-way between 170 and -170 should face 180, got yaw " << YawOf(q);
}

// Keeps two things apart: the state's blend weight, which a direct Play puts at 1 straight away,
// and the pose, which still eases over playBlend seconds from where the limbs were.
TEST_F(PoseTest, ADirectPlaySwitchesAtOnceAndTheLimbsSettle) {
    Use(R"({"clips": [
              {"name": "A", "length": 1, "tracks": [{"path": "Leg", "property": "position", "keys": [[0, [0, 0, 0]]]}]},
              {"name": "B", "length": 1, "tracks": [{"path": "Leg", "property": "position", "keys": [[0, [4, 0, 0]]]}]}],
            "states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}]})");
    // Set after Use, which zeroes it, and before Play, so that the easing applies to the switch
    // below.
    anim->playBlend = 0.2f;
    Frame(0.1f);
    anim->Play("B");
    EXPECT_EQ(anim->BlendWeight(), 1.0f);
    // 0.1 s of the 0.2 s easing takes the leg half-way from 0 to 4. The next 0.1 s completes it.
    Frame(0.1f);
    EXPECT_NEAR(leg->GetTransform().LocalPosition().x, 2.0f, 1e-4f);
    Frame(0.1f);
    EXPECT_NEAR(leg->GetTransform().LocalPosition().x, 4.0f, 1e-4f);
}

TEST_F(PoseTest, PosesAreWrittenAfterUpdateAndRoutinesAndBeforeAfterFrame) {
    // The leg is inactive (a form not worn) until a routine shows it; in the same frame,
    // before the after-frame phase, it already stands in the clip's pose.
    Use(OneTrack(
        R"({"path": "Leg", "property": "position", "keys": [[0, [0, 0, 0]], [2, [2, 0, 0]]]})",
        true));
    leg->SetActive(false);
    Frame(0.5f);
    EXPECT_NEAR(leg->GetTransform().LocalPosition().x, 0.1f, 1e-5f);  // not written while hidden
    // Added only now, so the leg stays hidden through the first half second. Clip time runs on
    // meanwhile, which is why the leg goes to the pose for 1 s later on and does not start from
    // the first key.
    model->AddComponent<Shower>()->target = leg;
    // The clip's x runs from 0 to 2, so a value still at -1 would show that the hook had not run.
    float seen = -1;
    // The hook overwrites seen in each of the ten frames, and the last one counts. If poses were
    // written after this phase, the hook would see the previous frame's 0.95, which is outside the
    // tolerance.
    int hook = world.AddPhaseHook(eng::Phase::AfterFrame,
                                  [&] { seen = leg->GetTransform().LocalPosition().x; });
    Frame(0.5f);
    // The hook holds a reference to the local variable seen, so it is taken out before that
    // variable goes out of scope.
    world.RemovePhaseHook(hook);
    EXPECT_NEAR(seen, 1.0f, 1e-4f);
}

// A path that finds no object costs a warning and its own track, while the other tracks of the
// clip go on playing.
TEST_F(PoseTest, AModelWithoutAJointPlaysTheRestOfItsTracks) {
    // Capturing starts before Use, because the warning is expected as soon as the controller is
    // set, before the first frame.
    eng::LogCapture log;
    Use(OneTrack(R"({"path": "Body/Ghost", "property": "position", "keys": [[0, [5, 5, 5]]]},
                    {"path": "Leg", "property": "position", "keys": [[0, [0, 0, 0]], [2, [2, 0, 0]]]})"));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "\"Body/Ghost\"")) << "no warning";
    Frame(1);
    EXPECT_NEAR(leg->GetTransform().LocalPosition().x, 1.0f, 1e-4f);
    // A joint destroyed while it plays is skipped too.
    world.Destroy(leg);
    // Several frames follow the destruction, so both the frame in which the leg goes and the later
    // ones are run with a track whose object is gone.
    Frame(0.5f);
    Frame(0.5f);
    for (const auto& r : log.Records()) EXPECT_NE(r.level, eng::LogLevel::Error) << r.message;
}

// Both Animators hold the same controller object, so what belongs to one model, such as the joints
// found for each path, must not be kept in the shared clip. The two legs have the same name and
// differ only in their parent.
TEST_F(PoseTest, TwoModelsOfOneLayoutShareAClipAndTheRootIsNeverMoved) {
    auto shared = ParseOk(OneTrack(
        R"({"path": "Leg", "property": "position", "keys": [[0, [0, 0, 0]], [2, [2, 0, 0]]]})"));
    eng::SceneObject* other = world.CreateObject("Other");
    eng::SceneObject* otherLeg = world.CreateObject("Leg");
    otherLeg->GetTransform().SetParent(&other->GetTransform(), false);
    // Moves the model away from the origin, so that a root written by the animation would show.
    // The check at the end is exact, because nothing should have touched the position.
    model->GetTransform().SetPosition({7, 0, 0});
    for (eng::SceneObject* o : {model, other}) o->AddComponent<Animator>()->SetController(shared);
    Frame(1);
    EXPECT_NEAR(leg->GetTransform().LocalPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(otherLeg->GetTransform().LocalPosition().x, 1.0f, 1e-4f);
    // Compares the world position exactly: posing the leg must leave the root at the value set
    // above.
    EXPECT_EQ(model->GetTransform().Position(), glm::vec3(7, 0, 0));
}

// One malformed track and the single problem it must give.
struct TrackFault {
    // Used only in failure messages, to tell which case went wrong.
    const char* what;
    // Text for OneTrack, which may hold two tracks. Null means that the fault lies in the list
    // itself, and the test then uses a document of its own.
    const char* track;
    const char* problem;  // the whole line after "anim/test.json: "
};

// One fault per case, in an otherwise valid clip "A" of length 2.
const TrackFault TRACK_FAULTS[] = {
    {"unknown property", R"({"path": "Arm", "property": "colour", "keys": [[0, [1, 1, 1]]]})",
     "/clips/0/tracks/0/property: clip \"A\", track \"Arm\": unknown property \"colour\" (one of: "
     "position, rotation, scale)"},
    {"unknown interpolation",
     R"({"path": "Arm", "property": "scale", "interpolation": "cubic", "keys": [[0, [1, 1, 1]]]})",
     "/clips/0/tracks/0/interpolation: clip \"A\", track \"Arm\": unknown interpolation \"cubic\" "
     "(one of: step, linear, smooth)"},
    {"keys out of time order",
     R"({"path": "Arm", "property": "position", "keys": [[0.8, [0, 0, 0]], [0.5, [1, 0, 0]]]})",
     "/clips/0/tracks/0/keys/1/0: clip \"A\", track \"Arm\": key time 0.5 s is not after the key "
     "before it (0.8 s): keys go in rising time order"},
    {"two keys at one time",
     R"({"path": "Arm", "property": "position", "keys": [[0.5, [0, 0, 0]], [0.5, [1, 0, 0]]]})",
     "/clips/0/tracks/0/keys/1/0: clip \"A\", track \"Arm\": key time 0.5 s is not after the key "
     "before it (0.5 s): keys go in rising time order"},
    {"key past the length",
     R"({"path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [2.5, [0, 90, 0]]]})",
     "/clips/0/tracks/0/keys/1/0: clip \"A\", track \"Arm\": key time 2.5 s is past the clip's "
     "length (2 s)"},
    {"negative time", R"({"path": "Arm", "property": "rotation", "keys": [[-1, [0, 0, 0]]]})",
     "/clips/0/tracks/0/keys/0/0: clip \"A\", track \"Arm\": key time -1 s is negative"},
    {"value too short", R"({"path": "Arm", "property": "rotation", "keys": [[0, [0, 90]]]})",
     "/clips/0/tracks/0/keys/0/1: clip \"A\", track \"Arm\": a rotation value needs 3 numbers, got "
     "2"},
    {"value not a list", R"({"path": "Arm", "property": "scale", "keys": [[0, 1]]})",
     "/clips/0/tracks/0/keys/0/1: clip \"A\", track \"Arm\": a scale value is a list of 3 numbers, "
     "got a number"},
    {"value not numbers", R"({"path": "Arm", "property": "position", "keys": [[0, [0, "up", 0]]]})",
     "/clips/0/tracks/0/keys/0/1/1: clip \"A\", track \"Arm\": expected a number, got a string"},
    {"key not a pair", R"({"path": "Arm", "property": "position", "keys": [[0, [0, 0, 0], 3]]})",
     "/clips/0/tracks/0/keys/0: clip \"A\", track \"Arm\": expected [time, [x, y, z]], got a list "
     "of 3"},
    {"time not a number",
     R"({"path": "Arm", "property": "position", "keys": [["soon", [0, 0, 0]]]})",
     "/clips/0/tracks/0/keys/0/0: clip \"A\", track \"Arm\": expected a time in seconds, got a "
     "string"},
    {"no keys", R"({"path": "Arm", "property": "position", "keys": []})",
     "/clips/0/tracks/0/keys: clip \"A\", track \"Arm\": a track needs at least one key"},
    {"no path", R"({"property": "position", "keys": [[0, [0, 0, 0]]]})",
     "/clips/0/tracks/0: clip \"A\", track 0: missing \"path\""},
    {"misspelt key",
     R"({"path": "Arm", "property": "position", "kyes": [], "keys": [[0, [0, 0, 0]]]})",
     "/clips/0/tracks/0/kyes: clip \"A\", track 0: unknown key \"kyes\""},
    {"one channel twice",
     R"({"path": "Arm", "property": "position", "keys": [[0, [0, 0, 0]]]}, {"path": "Arm", "property": "position", "keys": [[1, [0, 0, 0]]]})",
     "/clips/0/tracks/1: clip \"A\", track \"Arm\": a second position track for the same object"},
    {"tracks not a list", nullptr, "/clips/0/tracks: expected a list, got an object"},
};

// A faulty document must give no controller and exactly one problem, so one mistake may not set
// off follow-up reports. The whole line is compared, wording included. Messages call the track by
// its path, as in track "Arm", but by its index when the path is missing or a key is unknown.
TEST(ClipTracks, EveryFaultOfTheFormatIsReportedWithItsPlace) {
    for (const TrackFault& f : TRACK_FAULTS) {
        const std::string doc =
            f.track
                ? OneTrack(f.track)
                : R"({"clips": [{"name": "A", "length": 2, "tracks": {}}], "states": [{"name": "A", "clip": "A"}]})";
        eng::Problems problems;
        auto c = AnimatorController::Parse(Json::parse(doc), "anim/test.json", problems);
        EXPECT_EQ(c, nullptr) << f.what;
        // Stops the test unless there is exactly one problem, because the next line reads the
        // first entry of the list.
        ASSERT_EQ(problems.Size(), 1u) << f.what << "\n" << problems.Report();
        EXPECT_EQ(problems.List()[0].ToString(), std::string("anim/test.json: ") + f.problem)
            << f.what;
    }
}

}  // namespace

namespace {

// The macro has to expand to a string literal, since the compiler joins it with "/anim".
// Controllers named in the scenes below, such as "limbs" and "flag", are loaded from this root.
eng::WorldConfig Fixtures() {
    eng::WorldConfig config;
    config.contentRoots = {ERADASH_FIXTURES "/anim"};
    return config;
}

// The path check works on a built scene that has not been committed to the world. It is a separate
// step: the build itself succeeds although tracks point nowhere and Banner names a clip that does
// not exist.
TEST(AnimationChecks, ATrackNamingNoObjectOrTheAnimatedObjectItselfIsReported) {
    // Comes before the build, so that the component names in the scene text are known as types.
    eng::RegisterAnimTypes();
    eng::World world(Fixtures());
    // The same controller on two models: each rig is checked once; the rig may be
    // another object than the animator's own.
    auto built = eng::BuildSceneDocument(world, Json::parse(R"({"objects": [
        {"name": "Model", "components": {"Animator": {"controller": "limbs"}},
         "children": [{"name": "Body", "children": [{"name": "Arm"}]}]},
        {"name": "Rigged", "id": "rigged", "children": [{"name": "Body", "children": [{"name": "Arm"}, {"name": "Tail"}]},
                                          {"name": "Layer", "components": {"Animator": {"controller": "limbs", "rig": "#rigged"}}}]},
        {"name": "Flag", "components": {"SimpleAnimation": {"controller": "flag", "clip": "Wave"}}},
        {"name": "Banner", "components": {"SimpleAnimation": {"controller": "flag", "clip": "Flap"}},
         "children": [{"name": "Cloth"}]}]})"),
                                         "scenes/test.json");
    ASSERT_TRUE(built.Ok()) << built.problems.Report();
    // A list separate from built.problems, so the report below holds only what the path check
    // found.
    eng::Problems problems;
    // Model lacks a Tail and Rigged has one, so track 1 of "limbs" is reported once, while the
    // empty path of track 2 is reported for both. The Layer's entry is checked against Rigged, its
    // rig, and not against the Layer object. Flag fails only on the missing Cloth. Banner's
    // unknown clip is reported at the clip field, with no lines about tracks.
    eng::CheckAnimationPaths(built, problems);
    EXPECT_EQ(
        problems.Report(),
        "scenes/test.json: /objects/0/components/Animator: anim/limbs.json: "
        "/clips/0/tracks/1/path: clip \"Swing\", track \"Body/Tail\": no such object under "
        "\"Model\"\n"
        "scenes/test.json: /objects/0/components/Animator: anim/limbs.json: "
        "/clips/0/tracks/2/path: clip \"Swing\", track \"\": names the animated object "
        "\"Model\" itself; its clips move only its children\n"
        "scenes/test.json: /objects/1/children/1/components/Animator: anim/limbs.json: "
        "/clips/0/tracks/2/path: clip \"Swing\", track \"\": names the animated object "
        "\"Rigged\" itself; its clips move only its children\n"
        "scenes/test.json: /objects/2/components/SimpleAnimation: anim/flag.json: "
        "/clips/0/tracks/1/path: clip \"Wave\", track \"Cloth\": no such object under "
        "\"Flag\"\n"
        "scenes/test.json: /objects/3/components/SimpleAnimation/clip: controller \"flag\" has no "
        "clip \"Flap\"\n");
}

// Two Animators drive the same limbs: one on Model and one on its child Layer, whose rig points
// back to Model. The later one must win.
TEST(AnimationChecks, ALayerOnAnotherRigPosesItAndOverridesTheAnimatorEnabledBefore) {
    eng::RegisterAnimTypes();
    eng::World world(Fixtures());
    eng::LogCapture log;
    auto built = eng::BuildSceneDocument(world, Json::parse(R"({"objects": [
        {"name": "Model", "id": "m", "components": {"Animator": {"controller": "limbs"}},
         "children": [{"name": "Body", "children": [{"name": "Arm"}, {"name": "Tail"}]},
                      {"name": "Layer", "components": {"Animator": {"controller": "limbs", "rig": "#m", "playBlend": 0}}}]}]})"),
                                         "scenes/test.json");
    ASSERT_TRUE(built.Ok()) << built.problems.Report();
    // The built scene is moved into the world and must not be used afterwards. The objects are
    // reached through the returned roots instead.
    auto roots = world.Commit(std::move(built), nullptr, nullptr);
    eng::Transform* arm = roots[0]->GetTransform().Find("Body/Arm");
    auto* layer = roots[0]->GetTransform().Find("Layer")->Object().GetComponent<Animator>();
    ASSERT_TRUE(arm && layer);
    world.Frame(0.05f);
    world.Frame(0.05f);
    // Both Animators play the same controller and have run for the same time, so their poses could
    // not be told apart until one of them restarts.
    layer->Play("Swing");  // the layer restarts; the model's animator runs on at 0.1 s
    world.Frame(0.05f);
    // The layer is 0.05 s into the clip, which gives 40 * 0.05 = 2 degrees. The model's animator
    // is at 0.15 s by then, so this angle shows that the layer's pose is the one left standing.
    EXPECT_NEAR(glm::degrees(glm::pitch(arm->LocalRotation())), 40 * 0.05f, 1e-3f);
    // The root path is skipped at run time: the model is not lifted.
    EXPECT_EQ(roots[0]->GetTransform().LocalPosition(), glm::vec3(0));
}

// Unlike an Animator, a SimpleAnimation may also move the object it sits on: here one clip turns
// the Flag and scales its child Cloth.
TEST(SimpleAnimation, PlaysItsClipOnItselfAndItsChildrenAndStopLeavesThePose) {
    eng::RegisterAnimTypes();
    eng::World world(Fixtures());
    auto built = eng::BuildSceneDocument(world, Json::parse(R"({"objects": [
        {"name": "Flag", "components": {"SimpleAnimation": {"controller": "flag", "clip": "Wave", "length": 9, "loop": false}},
         "children": [{"name": "Cloth"}]}]})"),
                                         "scenes/test.json");
    ASSERT_TRUE(built.Ok()) << built.problems.Report();
    auto roots = world.Commit(std::move(built), nullptr, nullptr);
    auto* flag = roots[0]->GetComponent<eng::SimpleAnimation>();
    eng::Transform& cloth = *roots[0]->GetTransform().Find("Cloth");
    // The scene asks for length 9 and no loop, but a named clip overrides both fields, so these
    // values come from the controller file.
    EXPECT_EQ(flag->length, 1.0f);  // the clip's own length and loop rule
    EXPECT_TRUE(flag->loop);
    // Five frames of 0.05 s bring the clip to 0.25 s. No Play call is needed, because the
    // animation starts by itself.
    for (int i = 0; i < 5; ++i) world.Frame(0.05f);
    EXPECT_NEAR(YawOf(roots[0]->GetTransform().LocalRotation()), 10.0f, 1e-3f);  // half-way to 20
    EXPECT_NEAR(cloth.LocalScale().x, 1.25f, 1e-4f);
    // Sixteen more frames make 21 in all, or 1.05 s. In a clip of 1 s that wraps to 0.05 s, so the
    // scale is 1.05 again and not the value at the end.
    for (int i = 0; i < 16; ++i) world.Frame(0.05f);  // 1.05 s: wrapped
    EXPECT_NEAR(cloth.LocalScale().x, 1.05f, 1e-4f);
    // Stopping must neither send the child back to its rest scale nor pose it at the start of the
    // clip. The frame that follows would show either one.
    flag->Stop();
    world.Frame(0.05f);
    EXPECT_NEAR(cloth.LocalScale().x, 1.05f, 1e-4f);
}

}  // namespace
