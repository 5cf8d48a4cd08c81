/*
 * Drives the input controller with simulated fingers, keys and a mouse, and checks the two swipe
 * flags, the touch flag and the strength it leaves behind. Each test builds a world with one
 * object, feeds events into the engine's input, runs a frame and reads the result. Events have to
 * be fed before the frame that should see them, because the controller's answer is compared
 * straight after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/core/input_controller.hpp"
#include "run_fixture.hpp"

using Core::InputController;
using run_test::RunWorld;

namespace {

constexpr float WIDTH = 1080;  // the headless screen is a portrait phone, 1080 x 1920

// Replaces the level by a scene with only the controller in it, so no character or level manager
// takes part. The strength goes in through the document, as it would from level data.
struct InputWorld : RunWorld {
    explicit InputWorld(bool touch, float strength = 1) : RunWorld(touch) {
        eng::Json doc = {
            {"objects",
             eng::Json::array(
                 {{{"name", "Input"},
                   {"components", {{"InputController", {{"swipeStrength", strength}}}}}}})}};
        Build(doc);
    }
    InputController& In() { return Find<InputController>(); }
    // What the character would read this frame.
    std::vector<bool> Flags() {
        // The order is left, right, started; the constants below rely on it.
        return {In().SwipingLeft(), In().SwipingRight(), In().TouchStarted};
    }
};

const std::vector<bool> NONE{false, false, false};
const std::vector<bool> LEFT{true, false, false};
const std::vector<bool> RIGHT{false, true, false};
const std::vector<bool> STARTED{false, false, true};

}  // namespace

TEST(RunInput, ScreenSizeAndSourceAreTakenOnCreation) {
    InputWorld touch(true);
    EXPECT_TRUE(touch.In().IsTouchInterface);
    EXPECT_EQ(touch.Input().ScreenSize().x, static_cast<int>(WIDTH));
    InputWorld keys(false);
    EXPECT_FALSE(keys.In().IsTouchInterface);
}

TEST(RunInput, DragIsMeasuredFromWhereTheFingerWentDown) {
    InputWorld w(true);
    w.Input().FingerDown(0, {540, 900});
    w.Frame();
    EXPECT_EQ(w.Flags(), STARTED) << "the frame a touch begins starts, it does not swipe";

    w.Input().FingerMove(0, {540 + 0.1f * WIDTH, 900});
    w.Frame();
    EXPECT_EQ(w.Flags(), RIGHT);
    // 108 of 1080 pixels is 0.1 of the width; times the factor 17 and strength 1 that makes 1.7.
    EXPECT_FLOAT_EQ(w.In().SwipeStrength(), 1.7f) << "a tenth of the screen in one frame";

    // The finger goes back from x 648 to 594. That is still right of where it went down, so a left
    // swipe shows that the reference is last frame's position.
    w.Input().FingerMove(0, {540 + 0.05f * WIDTH, 900});
    w.Frame();
    EXPECT_EQ(w.Flags(), LEFT);
    EXPECT_FLOAT_EQ(w.In().SwipeStrength(), 0.85f);
}

TEST(RunInput, RestingVerticalOrLiftedFingerLeavesStrengthAndLastPosition) {
    InputWorld w(true, 2);
    w.Input().FingerDown(0, {100, 900});
    w.Frame();
    w.Input().FingerMove(0, {208, 900});
    w.Frame();
    const float strength = w.In().SwipeStrength();
    // 108 / 1080 * 17 * 2 = 3.4.
    EXPECT_FLOAT_EQ(strength, 3.4f);

    w.Frame();  // stationary
    EXPECT_EQ(w.Flags(), NONE);
    w.Input().FingerMove(0, {208, 1400});  // straight up
    w.Frame();
    EXPECT_EQ(w.Flags(), NONE);
    EXPECT_EQ(w.In().SwipeStrength(), strength);

    // The vertical move did not move the reference point either: this is measured from x 208.
    w.Input().FingerMove(0, {262, 1400});
    w.Frame();
    EXPECT_EQ(w.Flags(), RIGHT);
    EXPECT_FLOAT_EQ(w.In().SwipeStrength(), 54 / WIDTH * 17 * 2);

    w.Input().FingerUp(0, {262, 1400});
    // The touch is still present in its ended phase during the first frame; it is gone by the
    // second.
    w.Frame();
    w.Frame();
    EXPECT_EQ(w.Input().TouchCount(), 0);
    EXPECT_EQ(w.Flags(), NONE);
    EXPECT_FLOAT_EQ(w.In().SwipeStrength(), 54 / WIDTH * 17 * 2) << "kept until the next swipe";
}

TEST(RunInput, SecondFingerIsIgnoredUntilItBecomesTheFirst) {
    InputWorld w(true);
    w.Input().FingerDown(0, {300, 900});
    w.Frame();
    w.Input().FingerDown(1, {800, 900});
    w.Frame();
    w.Input().FingerMove(1, {1000, 900});
    w.Frame();
    EXPECT_EQ(w.Flags(), NONE) << "only the first finger counts";

    w.Input().FingerUp(0, {300, 900});
    w.Frame();  // the first finger's ended frame puts the reference back to x 0
    EXPECT_EQ(w.Flags(), NONE);
    w.Frame();  // now finger 1 is the first touch, seen without a began phase
    EXPECT_EQ(w.Flags(), RIGHT);
    // Measured from x 0, the finger at x 1000 counts as one long drag: 1000 / 1080 * 17, about
    // 15.7.
    EXPECT_FLOAT_EQ(w.In().SwipeStrength(), 1000 / WIDTH * 17);
}

TEST(RunInput, KeysSteerAtTheEditorStrengthAndLeftWins) {
    struct Case {
        std::vector<eng::Key> held;
        std::vector<bool> flags;
    };
    using K = eng::Key;
    const Case cases[] = {
        {{K::Left}, LEFT},           {{K::A}, LEFT},       {{K::Right}, RIGHT}, {{K::D}, RIGHT},
        {{K::Left, K::Right}, LEFT}, {{K::D, K::A}, LEFT}, {{K::Up}, NONE},
    };
    for (const Case& c : cases) {
        // A new world for each case, so no key stays held from the one before.
        InputWorld w(false, 2.5f);
        for (K k : c.held) w.Input().KeyDown(k);
        for (int frame = 0; frame < 3; ++frame) {
            w.Frame();
            EXPECT_EQ(w.Flags(), c.flags)
                << "frame " << frame << ", first key " << eng::KeyName(c.held.front());
        }
        // Keys give the configured 2.5 as it is, without the width and the factor 17 of a drag.
        EXPECT_EQ(w.In().SwipeStrength(), c.flags == NONE ? 0.0f : 2.5f);
    }
}

TEST(RunInput, ClickStartsForExactlyOneFrame) {
    InputWorld w(false);
    w.Input().MouseDown(0, {540, 900});
    w.Frame();
    EXPECT_EQ(w.Flags(), STARTED);
    w.Frame();  // still held
    EXPECT_EQ(w.Flags(), NONE);
    w.Input().MouseUp(0, {540, 900});
    w.Frame();
    EXPECT_EQ(w.Flags(), NONE);
}
