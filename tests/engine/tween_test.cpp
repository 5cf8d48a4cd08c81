/*
 * Steps tweens through a world in fixed frames and checks the values their setters or transforms
 * receive, when they complete, and what ends them early. A tween is started by a free function and
 * returns a handle; nothing moves until a frame, or a direct step of the world's tween system,
 * advances it. Tests therefore start a tween, run frames, then read the value, the completion
 * count and the handle. The trickier cases kill, chain or throw from inside a tween's own
 * callbacks, or destroy the object that owns it.
 */
#include "engine/tween/tween.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"

using eng::Ease;
using eng::LoopType;
using eng::Tween::Float;

namespace {

// An exact binary fraction below the frame clamp, so pass ends land on whole frames.
constexpr float DT = 1.0f / 16.0f;

class TweenTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: box needs world and t needs box, so
    // this order must stay.
    eng::World world;
    eng::SceneObject* box = world.CreateObject("Box");
    eng::Transform& t = box->GetTransform();

    void Run(float seconds) {
        // Rounds to the nearest whole frame: 0.5 s gives 8 frames. A time that is no multiple of
        // 1/16 s is not met exactly, so the tests pass multiples.
        int frames = static_cast<int>(std::lround(seconds / DT));
        for (int i = 0; i < frames; ++i) world.Frame(DT);
    }
};

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOne) {
    // Walks the enum by number up to OutBounce, so an ease numbered above it would not be checked
    // here.
    for (int i = 0; i <= static_cast<int>(Ease::OutBounce); ++i) {
        auto e = static_cast<Ease>(i);
        EXPECT_EQ(eng::ApplyEase(e, 0), 0.0f) << eng::EaseName(e);
        EXPECT_EQ(eng::ApplyEase(e, 1), 1.0f) << eng::EaseName(e);
        Ease back;
        ASSERT_TRUE(eng::EaseFromName(eng::EaseName(e), back));
        EXPECT_EQ(back, e);
    }
    // Name lookup is case-sensitive, so the lower-case spelling must be refused.
    Ease unknown = Ease::Linear;
    EXPECT_FALSE(eng::EaseFromName("outquad", unknown));
    // At t = 0.5, OutQuad gives 1 - 0.5 * 0.5 = 0.75 and InQuad 0.5 * 0.5 = 0.25. These are exact
    // binary fractions, so plain equality holds.
    EXPECT_EQ(eng::ApplyEase(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_EQ(eng::ApplyEase(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_EQ(eng::ApplyEase(Ease::InOutQuad, 0.5f), 0.5f);
    EXPECT_EQ(eng::DEFAULT_EASE, Ease::OutQuad);
}

TEST_F(TweenTest, FloatUsesDefaultEaseLandsExactlyAndCompletesOnce) {
    std::vector<float> values;
    int completed = 0;
    // The first argument ties the tween to the life of box. No ease is set, so the default one
    // applies.
    auto h = Float(box->Life(), 0.1f, 0.7f, 0.5f, [&](float v) { values.push_back(v); });
    h.OnComplete([&] { ++completed; });
    Run(0.25f);
    // Half the time with OutQuad is three quarters of the way.
    EXPECT_NEAR(values.back(), 0.1f + 0.6f * 0.75f, 1e-5f);
    Run(0.25f);
    // Exact on purpose: the last write has to be the end value itself, not an interpolation that
    // rounds close to it.
    EXPECT_EQ(values.back(), 0.7f);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(h.IsActive());
    // Eight more frames must add no write and no second completion, and the finished tween must
    // leave the system's active count.
    size_t writes = values.size();
    Run(0.5f);
    EXPECT_EQ(values.size(), writes);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(world.Get<eng::Tweens>().ActiveCount(), 0u);
}

TEST_F(TweenTest, EndlessYoyoGoesForwardBackForward) {
    // A cloud's bob: down by 2 and back up, for ever.
    t.SetPosition({1, 5, 0});
    // The start is the current y, 5. On the back pass OutQuad runs from 3 to 5, so at 1.5 s y is 3
    // + 2 * 0.75 = 4.5.
    auto h = eng::Tween::MoveY(t, 3, 1).SetLoops(-1, LoopType::Yoyo);
    struct Mark {
        float at;
        float y;
    };
    // The back pass eases in its own direction: halfway back is a quarter from the end.
    const Mark marks[] = {{1.0f, 3.0f}, {1.5f, 4.5f}, {2.0f, 5.0f}, {2.5f, 3.5f}, {3.0f, 3.0f}};
    float now = 0;
    for (const Mark& m : marks) {
        // Something else moves x meanwhile; the y tween leaves it alone.
        t.SetPosition({t.Position().x + 1, t.Position().y, 0});
        // Marks are absolute times, so only the gap since the previous mark is run: 1 s first,
        // then 0.5 s each.
        Run(m.at - now);
        now = m.at;
        EXPECT_NEAR(t.Position().y, m.y, 1e-4f) << "at " << m.at << " s";
    }
    // x began at 1 and each of the five marks added 1; a tween that wrote the whole position would
    // have undone some of that.
    EXPECT_FLOAT_EQ(t.Position().x, 6.0f);
    EXPECT_TRUE(h.IsActive());
}

TEST_F(TweenTest, PassesHandTheirLeftoverTimeOn) {
    struct Case {
        LoopType type;
        int loops;
        float after;
        float value;
        bool active;
    };
    // Each pass lasts 0.25 s and frames are 0.1 s, so passes end inside a frame. After 0.3 s, 0.05
    // s of the second pass is used, a fifth of it: 0.8 on the way back for Yoyo, 0.2 for Restart.
    // Dropping the leftover would give 1 or 0 instead.
    const Case cases[] = {
        {LoopType::Yoyo, -1, 0.3f, 0.8f, true},     // 0.05 s into the back pass
        {LoopType::Restart, -1, 0.3f, 0.2f, true},  // 0.05 s into the second pass
        {LoopType::Yoyo, -1, 0.6f, 0.4f, true},     // two passes done, 0.1 s into the third
        {LoopType::Restart, 3, 0.8f, 1.0f, false},  // finished on the end value
        {LoopType::Yoyo, 2, 0.6f, 0.0f, false},     // finished back at the start
    };
    for (const Case& c : cases) {
        // Float takes no world, yet only w is stepped below, so the tween has to land in w
        // although the fixture's world exists too.
        eng::World w;
        float value = -1;
        int completed = 0;
        auto h = Float(nullptr, 0, 1, 0.25f, [&](float v) { value = v; })
                     .SetEase(Ease::Linear)
                     .SetLoops(c.loops, c.type)
                     .OnComplete([&] { ++completed; });
        int frames = static_cast<int>(std::lround(c.after / 0.1f));
        for (int i = 0; i < frames; ++i) w.Frame(0.1f);
        EXPECT_NEAR(value, c.value, 1e-4f) << c.loops << " loops after " << c.after;
        EXPECT_EQ(h.IsActive(), c.active);
        EXPECT_EQ(completed, c.active ? 0 : 1);
    }
}

TEST_F(TweenTest, LongLoopsDoNotDrift) {
    float value = -1;
    Float(nullptr, 2, 7, 1, [&](float v) { value = v; }).SetLoops(-1, LoopType::Yoyo);
    auto& tweens = world.Get<eng::Tweens>();
    // Steps the tween system directly, without whole frames. 8000 steps of 0.25 s make 2000 s;
    // after an even number of one-second passes a yoyo is back at its start, 2, and the exact
    // comparison catches any accumulated error.
    for (int i = 0; i < 8000; ++i) tweens.Step(0.25f);  // 2000 passes
    EXPECT_EQ(value, 2.0f);
    tweens.Step(0.5f);
    // Half a pass forward with the default OutQuad: 2 + 5 * 0.75 = 5.75.
    EXPECT_EQ(value, 2.0f + 5.0f * 0.75f);
}

TEST_F(TweenTest, KillLeavesTheValueWhereItStands) {
    int completed = 0;
    auto h =
        eng::Tween::Move(t, {10, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    Run(0.5f);
    EXPECT_NEAR(t.Position().x, 5.0f, 1e-4f);
    h.Kill();
    EXPECT_FALSE(h.IsActive());
    // A position the tween would never produce, so a write after the kill shows at once.
    t.SetPosition({-3, 0, 0});
    Run(1);
    EXPECT_EQ(t.Position().x, -3.0f);  // no write after the kill
    EXPECT_EQ(completed, 0);
    h.Kill(true);  // already dead: nothing happens
    EXPECT_EQ(t.Position().x, -3.0f);
    EXPECT_EQ(completed, 0);

    auto done = eng::Tween::Move(t, {10, 0, 0}, 1).OnComplete([&] { ++completed; });
    Run(0.25f);
    // Kill(true) on a tween still running jumps to the end and completes it, without waiting for a
    // frame.
    done.Kill(true);
    EXPECT_EQ(t.Position(), glm::vec3(10, 0, 0));
    EXPECT_EQ(completed, 1);
    // Moved off the end value so that a further write by the dead tween would be seen.
    t.SetPosition({0, 0, 0});
    Run(1);
    EXPECT_EQ(t.Position(), glm::vec3(0, 0, 0));
}

TEST_F(TweenTest, KillTrueOnAnEndlessYoyoEndsOnTheEndValue) {
    float value = -1;
    auto h = Float(nullptr, 0, 1, 1, [&](float v) { value = v; }).SetLoops(-1, LoopType::Yoyo);
    // Halfway through the second pass, which by itself would finish at 0. Kill(true) must still
    // give the tween's end value, 1, not the end of the pass under way.
    Run(1.5f);  // on the way back
    h.Kill(true);
    EXPECT_EQ(value, 1.0f);
}

TEST_F(TweenTest, DestroyedTargetIsNeverTouched) {
    int writes = 0;
    int completed = 0;
    auto f = Float(box->Life(), 0, 1, 1, [&](float) { ++writes; }).OnComplete([&] { ++completed; });
    auto m = eng::Tween::Move(t, {10, 0, 0}, 1);
    auto p = eng::Tween::PunchScale(t, {1, 1, 1}, 1);
    Run(0.25f);
    // Destruction is deferred, so a frame has to pass before the object is gone.
    world.Destroy(box);
    world.Frame(DT);  // the object goes at the end of this frame
    // Counted after that frame, since the tween may still write during it. From here on only
    // counters and handles are read, because t belongs to the destroyed object.
    int before = writes;
    Run(1);
    EXPECT_EQ(writes, before);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(f.IsActive());
    EXPECT_FALSE(m.IsActive());
    f.Kill(true);  // must neither write nor call back
    EXPECT_EQ(writes, before);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(world.Get<eng::Tweens>().ActiveCount(), 0u);
}

TEST_F(TweenTest, TweenOnADeadOwnerNeverStarts) {
    eng::SceneObject* gone = world.CreateObject("Gone");
    // Taken while the object still exists; gone must not be used after DestroyImmediate.
    auto life = gone->Life();
    world.DestroyImmediate(gone);
    int writes = 0;
    auto h = Float(life, 0, 1, 1, [&](float) { ++writes; });
    Run(0.5f);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(writes, 0);
}

TEST_F(TweenTest, RotationTakesTheShortWayRound) {
    eng::SceneObject* base = world.CreateObject("Base");
    // A parent turned by 90 degrees makes local and world yaw differ: world 350 is local 260. A
    // tween that mixed up the two spaces would miss its target.
    base->GetTransform().SetEulerAngles({0, 90, 0});
    t.SetParent(&base->GetTransform(), false);
    struct Case {
        bool local;
        float from, to;
    };
    for (Case c :
         {Case{false, 350, 10}, Case{true, 350, 10}, Case{false, 10, 350}, Case{true, 10, 350}}) {
        // Reads the angle in the same space that the tween of this case turns in.
        auto yaw = [&] { return c.local ? t.LocalEulerAngles().y : t.EulerAngles().y; };
        if (c.local)
            t.SetLocalEulerAngles({0, c.from, 0});
        else
            t.SetEulerAngles({0, c.from, 0});
        ASSERT_NEAR(yaw(), c.from, 1e-3f);
        auto h = c.local ? eng::Tween::LocalRotate(t, {0, c.to, 0}, 1)
                         : eng::Tween::Rotate(t, {0, c.to, 0}, 1);
        h.SetEase(Ease::Linear);
        // The short way is 20 degrees in 16 frames, 1.25 per frame, so frame 8 stands at the 0/360
        // seam and must fall within the 2 degree window. This proves the turn crossed zero instead
        // of jumping to the end.
        bool nearZero = false;
        for (int i = 0; i < 16; ++i) {
            world.Frame(DT);
            float y = yaw();
            // Angles wrap at 360, so the short arc is two ranges, 350 to 360 and 0 to 10; the long
            // way would pass through the values between.
            EXPECT_TRUE(y >= 350 - 1e-3f || y <= 10 + 1e-3f) << "went the long way: " << y;
            if (y < 2 || y > 358) nearZero = true;
        }
        EXPECT_TRUE(nearZero);
        EXPECT_NEAR(yaw(), c.to, 1e-3f)
            << (c.local ? "local " : "world ") << c.from << " to " << c.to;
    }
}

TEST_F(TweenTest, LookAtTurnsToFaceThePoint) {
    t.SetPosition({0, 0, 0});
    eng::Tween::LookAt(t, {10, 0, 0}, 1.1f);
    Run(0.5f);
    glm::vec3 mid = t.Forward();
    // Halfway the direction lies between the starting forward, +z, and the target along +x, so
    // both parts are positive.
    EXPECT_GT(mid.x, 0.1f);
    EXPECT_GT(mid.z, 0.1f);
    // 1.5 s in all, past the 1.1 s duration, so the turn is finished.
    Run(1);
    glm::vec3 f = t.Forward();
    EXPECT_NEAR(f.x, 1, 1e-4f);
    EXPECT_NEAR(f.y, 0, 1e-4f);
    EXPECT_NEAR(f.z, 0, 1e-4f);
}

TEST_F(TweenTest, PunchSwingsOutAndBackAndEndsAtTheStart) {
    struct Case {
        int vibrato;
        float elasticity;
    };
    // Elasticity 0 forbids swinging past the start on the other side; above 0, each vibrato gives
    // one swing out and one back, so vibrato 2 makes 4 swings.
    for (Case c : {Case{2, 1}, Case{3, 0}, Case{1, 0.5f}}) {
        t.SetLocalScale({1, 2, 1});
        eng::Tween::PunchScale(t, {1.2f, 1.2f, 0}, 0.7f, c.vibrato, c.elasticity);
        float maxOut = 0, maxBack = 0;
        int swings = 0;
        float lastSign = 0;
        // 0.7 s is 42 of these frames; the rest check that the scale stays put once the punch is
        // over.
        for (int i = 0; i < 60; ++i) {
            world.Frame(1.0f / 60);
            float off = t.LocalScale().x - 1;
            maxOut = std::max(maxOut, off);
            maxBack = std::max(maxBack, -off);
            EXPECT_EQ(t.LocalScale().z, 1.0f);
            // Offsets near zero carry no dependable sign, so they are not counted. lastSign starts
            // at 0, which makes the first real offset count as a swing.
            if (std::abs(off) > 1e-3f) {
                float sign = off > 0 ? 1.0f : -1.0f;
                if (sign != lastSign) ++swings;
                lastSign = sign;
            }
        }
        EXPECT_GT(maxOut, 1.2f * 0.9f) << "vibrato " << c.vibrato;
        EXPECT_LE(maxOut, 1.2f + 1e-4f);
        // With no elasticity the offset never turns negative, so the sign never flips and only one
        // swing is counted, whatever the vibrato.
        if (c.elasticity == 0) {
            EXPECT_EQ(maxBack, 0.0f);
            EXPECT_EQ(swings, 1);
        } else {
            EXPECT_GT(maxBack, 0.05f);
            EXPECT_EQ(swings, 2 * c.vibrato);
        }
        // Exact equality: the punch must restore the start scale, not leave a rounding remainder
        // behind.
        EXPECT_EQ(t.LocalScale(), glm::vec3(1, 2, 1));
    }
}

TEST_F(TweenTest, TimeScaleZeroHoldsTweens) {
    world.time.timeScale = 0;
    auto h = eng::Tween::Move(t, {4, 0, 0}, 0.5f);
    Run(1);
    EXPECT_EQ(t.Position().x, 0.0f);
    EXPECT_TRUE(h.IsActive());
    EXPECT_EQ(h.Elapsed(), 0.0f);
    world.time.timeScale = 2;
    // Four frames of 1/16 s at double speed advance the tween by 0.5 s, its whole duration.
    Run(0.25f);
    EXPECT_EQ(t.Position().x, 4.0f);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, ZeroDurationCompletesOnTheFirstStep) {
    float value = 0;
    int completed = 0;
    Float(nullptr, 0, 3, 0, [&](float v) { value = v; }).OnComplete([&] { ++completed; });
    // Creating the tween writes nothing, even with no duration; the end value and the completion
    // both come with the first frame.
    EXPECT_EQ(value, 0.0f);
    world.Frame(DT);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, LocalMoveXAppliesItsStartAtOnce) {
    t.SetLocalPosition({1, 2, 3});
    // The last argument is an explicit start value. It is applied during this call, before any
    // frame, and y and z keep their values.
    auto h = eng::Tween::LocalMoveX(t, 5, 1, -5.0f).SetLoops(-1, LoopType::Yoyo);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(-5, 2, 3));
    Run(1);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(5, 2, 3));
    Run(1);
    EXPECT_EQ(t.LocalPosition(), glm::vec3(-5, 2, 3));
    EXPECT_TRUE(h.IsActive());
}

// Starts a tween from its Update, before the frame's tween phase.
class StartsTweenInUpdate : public eng::Component {
public:
    float value = -1;
    // Update runs every frame; without this flag each run would start another tween.
    bool started = false;
    void Update() override {
        if (started) return;
        started = true;
        // The setter writes through this, so the tween is tied to the component's own life.
        Float(Life(), 0, 1, 1, [this](float v) { value = v; }).SetEase(Ease::Linear);
    }
};

TEST_F(TweenTest, FirstStepComesInTheFrameOnlyIfCreatedBeforeThePhase) {
    auto* starter = box->AddComponent<StartsTweenInUpdate>();
    world.Frame(DT);
    // Update came before the tween phase, so one frame has already advanced the tween by 1/16 of
    // its second.
    EXPECT_FLOAT_EQ(starter->value, DT);

    // Made from OnComplete, inside the phase: first step next frame.
    std::vector<float> second;
    Float(nullptr, 0, 1, DT, [](float) {}).OnComplete([&] {
        Float(nullptr, 0, 1, 1, [&](float v) { second.push_back(v); }).SetEase(Ease::Linear);
    });
    // The first tween lasts exactly one frame and completes here, creating the second one while
    // the phase is running.
    world.Frame(DT);
    EXPECT_TRUE(second.empty());
    world.Frame(DT);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(second[0], DT);
}

TEST_F(TweenTest, KillingFromOwnSetterOrOnCompleteIsSafe) {
    // Kill from the setter: exactly one write.
    eng::TweenHandle self;
    int writes = 0;
    // The setter captures the handle by reference and first runs in a later frame, when self has
    // been assigned.
    self = Float(nullptr, 0, 1, 1, [&](float) {
        ++writes;
        self.Kill();
    });
    Run(0.5f);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(self.IsActive());

    // Kill(true) from the setter: jumps to the end once and completes once.
    eng::TweenHandle jump;
    std::vector<float> values;
    int completed = 0;
    // Kill(true) makes the setter run a second time with the end value, and that run calls
    // Kill(true) again. The nested call must do nothing, or the values and completions would
    // exceed two and one.
    jump = Float(nullptr, 0, 1, 1, [&](float v) {
               values.push_back(v);
               jump.Kill(true);
           }).OnComplete([&] { ++completed; });
    Run(0.5f);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1], 1.0f);
    EXPECT_EQ(completed, 1);

    // OnComplete that kills itself, drops its handle and starts the next tween.
    eng::TweenHandle chain;
    float next = -1;
    // The callback replaces the very handle of the tween it belongs to, so running it must not
    // depend on that handle. The follower then needs another 0.25 s, well within the second that
    // is run.
    chain = Float(nullptr, 0, 1, 0.25f, [](float) {}).OnComplete([&] {
        chain.Kill(true);
        chain = Float(nullptr, 10, 20, 0.25f, [&](float v) { next = v; });
    });
    Run(1);
    EXPECT_EQ(next, 20.0f);
}

TEST_F(TweenTest, FailingSetterIsLoggedAndStoppedWithoutStoppingOthers) {
    eng::LogCapture log;
    int calls = 0;
    // Throws on its first step. The error must be caught and logged with its text, end this tween
    // after one call, and leave the other one to reach its target.
    auto bad = Float(nullptr, 0, 1, 1, [&](float) {
        ++calls;
        throw std::runtime_error("image is gone");
    });
    auto good = eng::Tween::Move(t, {1, 0, 0}, 1);
    Run(1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(bad.IsActive());
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "image is gone"));
    EXPECT_EQ(t.Position().x, 1.0f);
}

}  // namespace
