/*
 * Input and its scripts are tested through a World: events are handed to Input between frames,
 * world.Frame makes them take effect, and the state is then read back as a game would read it. A
 * rule runs through the tests: when several changes to one finger, key or button arrive within a
 * frame, they are spread over the following frames so that none is lost. The later tests feed the
 * same Input from an InputScript, JSON actions with times in seconds, and check its timing, its
 * finger numbers and the problems of bad scripts. No World is shared between tests, so nothing
 * held in one reaches the next.
 */
#include "engine/input/input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

using eng::Input;
using eng::InputScript;
using eng::Key;
using eng::TouchPhase;

namespace {

// 1/60 has no exact binary form, so summed frame times can fall a hair short of a script's time;
// the tests below allow 1e-6 for that.
constexpr float FRAME = 1.0f / 60.0f;

// The switch has no default, so a compiler can warn when a phase is added; the last return serves
// values outside the enum.
const char* PhaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began:
            return "Began";
        case TouchPhase::Moved:
            return "Moved";
        case TouchPhase::Stationary:
            return "Stationary";
        case TouchPhase::Ended:
            return "Ended";
        case TouchPhase::Cancelled:
            return "Cancelled";
    }
    return "?";
}

// The touches of this frame as "id:Phase@x,y" joined by spaces.
std::string Touches(const Input& in) {
    std::ostringstream s;
    // Touches are written in list order, which lets one string comparison check ids, phases,
    // positions and order together. No touches give an empty string.
    for (int i = 0; i < in.TouchCount(); ++i) {
        const auto& t = in.GetTouch(i);
        if (i) s << ' ';
        s << t.fingerId << ':' << PhaseName(t.phase) << '@' << t.position.x << ',' << t.position.y;
    }
    return s.str();
}

}  // namespace

TEST(InputTouches, PhasesFollowTheFingerFrameByFrame) {
    eng::World world;
    auto& in = world.Get<Input>();
    in.FingerDown(3, {100, 200});
    in.FingerMove(3, {130, 200});  // moved within the frame it went down in
    EXPECT_EQ(in.TouchCount(), 0) << "events take effect at the next frame";
    // Only the down event shows now. The move is held back, because a touch has one phase per
    // frame and Began must be seen at the point where the finger landed.
    world.Frame(FRAME);
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.GetTouch(0).position, glm::vec2(100, 200));
    EXPECT_EQ(in.GetTouch(0).deltaPosition, glm::vec2(0));

    world.Frame(FRAME);  // the move of the first frame shows now, measured from the down point
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0).position, glm::vec2(130, 200));
    EXPECT_EQ(in.GetTouch(0).deltaPosition, glm::vec2(30, 0));

    world.Frame(FRAME);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, glm::vec2(0));

    // Moved depends on the position having changed, not on an event having arrived.
    in.FingerMove(3, {130, 200});  // reported, but at the same place
    world.Frame(FRAME);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);

    in.FingerMove(3, {120, 260});
    world.Frame(FRAME);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, glm::vec2(-10, 60));

    // The lift brings its own position, 5 to the right of the last move, and the Ended frame
    // reports that last bit of travel as its delta.
    in.FingerUp(3, {125, 260});
    world.Frame(FRAME);
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(in.GetTouch(0).position, glm::vec2(125, 260));
    EXPECT_EQ(in.GetTouch(0).deltaPosition, glm::vec2(5, 0));

    world.Frame(FRAME);
    EXPECT_EQ(in.TouchCount(), 0) << "an ended touch shows for exactly one frame";
}

TEST(InputTouches, DownAndUpInOneFrameStillShowsBeganThenEnded) {
    struct Case {
        bool cancelled;
        const char* second;
    };
    // A cancelled touch takes the same course as a lifted one and differs only in its last phase.
    for (Case c : {Case{false, "1:Ended@20,10"}, Case{true, "1:Cancelled@20,10"}}) {
        eng::World world;
        auto& in = world.Get<Input>();
        in.FingerDown(1, {10, 10});
        in.FingerUp(1, {20, 10}, c.cancelled);
        // The lift waits one frame, so code that polls once per frame cannot miss a short tap.
        // Began keeps the down point; the lift point appears with the second phase.
        world.Frame(FRAME);
        EXPECT_EQ(Touches(in), "1:Began@10,10");
        world.Frame(FRAME);
        EXPECT_EQ(Touches(in), c.second);
        world.Frame(FRAME);
        EXPECT_EQ(Touches(in), "");
    }
}

TEST(InputTouches, ListKeepsTheOrderFingersWentDown) {
    eng::World world;
    auto& in = world.Get<Input>();
    // Ids go down as 7, 2, 9, so a list sorted by id would fail here.
    in.FingerDown(7, {1, 1});
    world.Frame(FRAME);
    in.FingerDown(2, {2, 2});
    in.FingerDown(9, {3, 3});
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "7:Stationary@1,1 2:Began@2,2 9:Began@3,3");

    // A lifted touch keeps its place while its Ended shows and leaves the list a frame later; only
    // then do the others move up.
    in.FingerUp(7, {1, 1});
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "7:Ended@1,1 2:Stationary@2,2 9:Stationary@3,3");
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "2:Stationary@2,2 9:Stationary@3,3")
        << "the next finger becomes index 0";

    // The same finger id going down again after it was lifted is a new touch, at the end.
    in.FingerDown(7, {5, 5});
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "2:Stationary@2,2 9:Stationary@3,3 7:Began@5,5");
}

TEST(InputTouches, LiftAndNewDownOfOneIdInOneFrameShowInTurn) {
    eng::World world;
    auto& in = world.Get<Input>();
    in.FingerDown(0, {10, 10});
    world.Frame(FRAME);
    // Three events for one id in a single frame take three frames to show: Ended, Began, Moved.
    // The new press has to wait, or the list would hold finger 0 twice.
    in.FingerUp(0, {15, 10});
    in.FingerDown(0, {300, 300});
    in.FingerMove(0, {310, 300});
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "0:Ended@15,10");
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "0:Began@300,300");
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "0:Moved@310,300");
}

TEST(InputTouches, GetTouchOutOfRangeThrows) {
    eng::World world;
    auto& in = world.Get<Input>();
    // With no touch down even index 0 is out of range, so callers look at TouchCount first.
    EXPECT_THROW(in.GetTouch(0), std::out_of_range);
    in.FingerDown(4, {0, 0});
    world.Frame(FRAME);
    EXPECT_NO_THROW(in.GetTouch(0));
    EXPECT_THROW(in.GetTouch(1), std::out_of_range);
    EXPECT_THROW(in.GetTouch(-1), std::out_of_range);
}

TEST(InputKeys, HeldDownAndPressedWithinOneFrame) {
    eng::World world;
    auto& in = world.Get<Input>();
    in.KeyDown(Key::Left);
    world.Frame(FRAME);
    EXPECT_TRUE(in.GetKey(Key::Left));
    EXPECT_TRUE(in.GetKeyDown(Key::Left));
    EXPECT_FALSE(in.GetKey(Key::Right));
    // A repeated down event for a held key is no new press, so GetKeyDown stays false.
    in.KeyDown(Key::Left);  // key repeat
    world.Frame(FRAME);
    EXPECT_TRUE(in.GetKey(Key::Left));
    EXPECT_FALSE(in.GetKeyDown(Key::Left));
    in.KeyUp(Key::Left);
    world.Frame(FRAME);
    EXPECT_FALSE(in.GetKey(Key::Left));

    // A press shorter than a frame is still seen for one frame.
    in.KeyDown(Key::Space);
    // The release is put off by a frame, so GetKey is true for one frame although the key is
    // already up.
    in.KeyUp(Key::Space);
    world.Frame(FRAME);
    EXPECT_TRUE(in.GetKeyDown(Key::Space));
    EXPECT_TRUE(in.GetKey(Key::Space));
    world.Frame(FRAME);
    EXPECT_FALSE(in.GetKey(Key::Space));
    EXPECT_FALSE(in.GetKeyDown(Key::Space));

    // Values outside the real keys answer false, where GetTouch throws for a bad index.
    EXPECT_FALSE(in.GetKey(Key::Count));
    EXPECT_FALSE(in.GetKey(static_cast<Key>(-3)));
}

TEST(InputMouse, ClickWithinOneFrameShowsDownThenUp) {
    eng::World world;
    auto& in = world.Get<Input>();
    in.MouseDown(0, {50, 60});
    in.MouseUp(0, {50, 60});
    // As with keys, the release is held back: the first frame shows the button down, the second
    // shows it up and no longer held.
    world.Frame(FRAME);
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    EXPECT_FALSE(in.GetMouseButtonUp(0));
    EXPECT_EQ(in.MousePosition(), glm::vec2(50, 60));
    world.Frame(FRAME);
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    EXPECT_FALSE(in.GetMouseButton(0));
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    world.Frame(FRAME);
    EXPECT_FALSE(in.GetMouseButtonUp(0));
    EXPECT_EQ(in.TouchCount(), 0) << "the mouse is no touch unless asked";
    // A button number out of range, above or below, reads as not pressed.
    EXPECT_FALSE(in.GetMouseButton(7));
    EXPECT_FALSE(in.GetMouseButtonDown(-1));
}

TEST(InputMouse, MouseAsTouchMakesTheLeftButtonFingerZero) {
    eng::World world;
    auto& in = world.Get<Input>();
    in.mouseAsTouch = true;
    in.MouseMove({5, 5});  // hovering is no touch
    // Only the left button stands for a finger; button 1 makes no touch even with the option on.
    in.MouseDown(1, {5, 5});
    world.Frame(FRAME);
    EXPECT_EQ(in.TouchCount(), 0);
    in.MouseUp(1, {5, 5});
    // Buttons do not wait for one another: the press of button 0 shows in the same frame in which
    // button 1 is let go.
    in.MouseDown(0, {40, 40});
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "0:Began@40,40");
    // The press counts as a touch and as a mouse button at once; the option adds the touch and
    // takes nothing away.
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    in.MouseMove({90, 40});
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "0:Moved@90,40");
    in.MouseUp(0, {95, 40});
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "0:Ended@95,40");
    // Once the button is up the mouse only hovers again, so moving it brings no touch back.
    in.MouseMove({100, 40});
    world.Frame(FRAME);
    EXPECT_EQ(in.TouchCount(), 0);
}

TEST(InputFocus, ReleaseAllDropsKeysButtonsAndCancelsFingers) {
    eng::World world;
    auto& in = world.Get<Input>();
    in.mouseAsTouch = true;
    in.KeyDown(Key::Right);
    // With the option on, this press becomes finger 0 beside the real finger 5.
    in.MouseDown(0, {1, 1});
    in.FingerDown(5, {2, 2});
    world.Frame(FRAME);
    in.KeyDown(Key::A);
    in.KeyUp(Key::A);  // its release waits for the next frame ...
    // A now shows as held and its release is still waiting, the state in which losing focus could
    // leave a key stuck.
    world.Frame(FRAME);
    in.ReleaseAll();  // ... and focus goes first
    world.Frame(FRAME);
    EXPECT_FALSE(in.GetKey(Key::Right));
    EXPECT_FALSE(in.GetKey(Key::A));
    EXPECT_FALSE(in.GetMouseButton(0));
    EXPECT_FALSE(in.GetMouseButtonUp(0)) << "losing focus is no click";
    // The fingers end as Cancelled rather than Ended, at their last known positions, so the game
    // can tell a lost focus from a tap.
    EXPECT_EQ(Touches(in), "0:Cancelled@1,1 5:Cancelled@2,2");
    world.Frame(FRAME);
    EXPECT_EQ(in.TouchCount(), 0);
    // The mouse's finger is free again: the next press is a new touch.
    in.MouseDown(0, {3, 3});
    world.Frame(FRAME);
    EXPECT_EQ(Touches(in), "0:Began@3,3");
}

// --- input scripts ---------------------------------------------------------------------

namespace {

// The text is passed in directly; "run.json" is just the name that problems are reported under.
bool LoadScript(eng::World& world, const std::string& text, eng::Problems& problems) {
    return world.Get<InputScript>().Load(text, "run.json", problems);
}

// Reads the input state from a component's Update, as the game does.
class InputWatcher : public eng::Component {
public:
    std::vector<std::pair<double, std::string>> seen;  // (unscaled time, touches)
    void Update() override {
        auto& in = GetWorld().Get<Input>();
        // Frames without a touch are left out, so the length of seen is the number of frames in
        // which a touch showed.
        if (in.TouchCount() > 0) seen.emplace_back(GetWorld().time.unscaledTime, Touches(in));
    }
};

}  // namespace

TEST(InputScriptReplay, TapFollowsUnscaledTimeAndShowsInTheSameFrame) {
    // Run with the script fetched before the watcher exists and after it, because the order in
    // which the two came to be must not delay what the watcher sees by a frame.
    for (bool scriptFirst : {false, true}) {
        eng::World world;
        world.time.timeScale = 0.25f;  // scripts run on real time, not game time
        if (scriptFirst) world.Get<InputScript>();
        auto* watcher = world.CreateObject("Watcher")->AddComponent<InputWatcher>();
        eng::Problems problems;
        ASSERT_TRUE(LoadScript(world, R"([{"t": 0.5, "tap": [540, 900]}])", problems))
            << problems.Report();
        world.Step(1.0f);
        // A tap is a down and an up due at the same time, which show as two frames: Began, then
        // Ended.
        ASSERT_EQ(watcher->seen.size(), 2u) << "scriptFirst=" << scriptFirst;
        EXPECT_GE(watcher->seen[0].first + 1e-6, 0.5);
        // The tap starts in the first frame whose time has reached 0.5, so less than one frame
        // after it.
        EXPECT_LT(watcher->seen[0].first, 0.5 + FRAME);
        EXPECT_EQ(watcher->seen[0].second, "0:Began@540,900");
        EXPECT_NEAR(watcher->seen[1].first - watcher->seen[0].first, FRAME, 1e-6);
        EXPECT_EQ(watcher->seen[1].second, "0:Ended@540,900");
        EXPECT_TRUE(world.Get<InputScript>().Finished());
    }
}

TEST(InputScriptReplay, DragMovesLinearlyAndLiftsAtItsEnd) {
    eng::World world;
    auto& in = world.Get<Input>();
    eng::Problems problems;
    ASSERT_TRUE(LoadScript(
        world, R"([{"t": 0.1, "drag": {"from": [100, 500], "to": [400, 800], "duration": 0.5}}])",
        problems));
    float travelled = 0;
    int began = 0, ended = 0, moved = 0;
    for (int i = 0; i < 60; ++i) {
        world.Frame(FRAME);
        const double now = world.time.unscaledTime;
        // Before the drag starts and after its Ended frame there is nothing to measure.
        if (in.TouchCount() == 0) continue;
        const auto& t = in.GetTouch(0);
        if (t.phase == TouchPhase::Began) {
            ++began;
            EXPECT_GE(now + 1e-6, 0.1);
            // Began is at the exact start point even when the frame comes a little after 0.1; that
            // distance shows with the first move.
            EXPECT_EQ(t.position, glm::vec2(100, 500));
        } else if (t.phase == TouchPhase::Moved) {
            ++moved;
            // The share of the drag that has passed. At 0.35 s it is 0.25 / 0.5 = 0.5, which puts
            // the finger at 250, 650.
            const float f = static_cast<float>((now - 0.1) / 0.5);
            EXPECT_NEAR(t.position.x, 100 + 300 * f, 1e-2);
            EXPECT_NEAR(t.position.y, 500 + 300 * f, 1e-2);
        } else if (t.phase == TouchPhase::Ended) {
            ++ended;
            EXPECT_GE(now + 1e-6, 0.6);
            EXPECT_LT(now, 0.6 + FRAME);
            // The lift is at the exact end point, not at one computed from the time of a frame
            // past the end.
            EXPECT_EQ(t.position, glm::vec2(400, 800));
        }
        travelled += t.deltaPosition.x;
    }
    EXPECT_EQ(began, 1);
    EXPECT_EQ(ended, 1);
    // The drag spans 30 frame steps, which leaves 29 frames strictly between its start and end;
    // one is allowed for rounding.
    EXPECT_GE(moved, 28);
    EXPECT_NEAR(travelled, 300, 1e-3) << "the deltas add up to the whole drag";
}

TEST(InputScriptReplay, KeysClicksAndConcurrentFingers) {
    eng::World world;
    auto& in = world.Get<Input>();
    eng::Problems problems;
    // The second hold of Left lies wholly inside the first, 0.3 to 0.4 in 0.2 to 0.5. The key must
    // stay down until the longer one ends and must not count as pressed twice.
    ASSERT_TRUE(LoadScript(world, R"([
        {"t": 0.2, "key": "Left", "until": 0.5},
        {"t": 0.3, "key": "Left", "until": 0.4},
        {"t": 0.6, "drag": {"from": [0, 0], "to": [100, 0], "duration": 0.3}},
        {"t": 0.7, "tap": [50, 50]},
        {"t": 0.7, "tap": [60, 60]},
        {"t": 1.0, "click": [10, 20]},
        {"t": 1.2, "key": "Escape"}])",
                           problems))
        << problems.Report();
    int leftFrames = 0, leftDowns = 0, clickDowns = 0, clickUps = 0, escapes = 0;
    std::string tapsFrame;
    for (int i = 0; i < 90; ++i) {
        world.Frame(FRAME);
        // The small addition lets a frame that sums to just under 0.2 or 0.5 count as having
        // reached it.
        const double now = world.time.unscaledTime + 1e-6;
        if (in.GetKey(Key::Left)) {
            ++leftFrames;
            EXPECT_TRUE(now >= 0.2 && now < 0.5)
                << now;  // the shorter overlapping hold does not cut it
        }
        leftDowns += in.GetKeyDown(Key::Left);
        escapes += in.GetKeyDown(Key::Escape);
        if (in.GetMouseButtonDown(0)) {
            ++clickDowns;
            EXPECT_EQ(in.MousePosition(), glm::vec2(10, 20));
        }
        clickUps += in.GetMouseButtonUp(0);
        // Three touches are first down together when both taps join the running drag at 0.7, and
        // that frame is kept for the checks below.
        if (in.TouchCount() == 3 && tapsFrame.empty()) tapsFrame = Touches(in);
    }
    EXPECT_EQ(leftDowns, 1);
    // 0.3 s is 18 frames, less one for rounding.
    EXPECT_GE(leftFrames, 17);
    EXPECT_EQ(clickDowns, 1);
    EXPECT_EQ(clickUps, 1);
    EXPECT_EQ(escapes, 1);
    // The drag holds finger 0; the two taps due together take 1 and 2, in file order.
    EXPECT_NE(tapsFrame.find("1:Began@50,50 2:Began@60,60"), std::string::npos) << tapsFrame;
    EXPECT_EQ(tapsFrame.rfind("0:", 0), 0u) << tapsFrame;
    EXPECT_TRUE(world.Get<InputScript>().Finished());
    // A key without "until" adds no holding time, so the script ends at the start of its last
    // action.
    EXPECT_NEAR(world.Get<InputScript>().EndTime(), 1.2, 1e-9);
}

TEST(InputScriptReplay, ReplaysAreIdentical) {
    const std::string script = R"([
        {"t": 0.05, "tap": [1, 2]},
        {"t": 0.1, "drag": {"from": [10, 10], "to": [500, 20], "duration": 0.37}},
        {"t": 0.2, "key": "Right", "until": 0.33},
        {"t": 0.21, "drag": {"from": [7, 7], "to": [8, 900], "duration": 0}},
        {"t": 0.25, "click": [3, 4]}])";
    // Each run has its own World and script and writes one line per frame, so a difference in
    // timing, position or finger number changes the log.
    auto record = [&script] {
        eng::World world;
        auto& in = world.Get<Input>();
        eng::Problems problems;
        EXPECT_TRUE(world.Get<InputScript>().Load(script, "r.json", problems));
        std::string log;
        // 40 frames are about 0.67 s, past the end of the longest action at 0.1 + 0.37 = 0.47 s.
        for (int i = 0; i < 40; ++i) {
            world.Frame(FRAME);
            log += std::to_string(i) + " " + Touches(in) + (in.GetKey(Key::Right) ? " R" : "") +
                   (in.GetMouseButton(0) ? " M" : "") + "\n";
        }
        return log;
    };
    std::string first = record();
    EXPECT_EQ(first, record());
    // Two logs without any touch would be equal as well, so this makes sure that something was
    // played.
    EXPECT_NE(first.find("0:Began@1,2"), std::string::npos);
}

TEST(InputScriptReplay, FinishedAndEndTime) {
    eng::World world;
    auto& script = world.Get<InputScript>();
    EXPECT_TRUE(script.Finished()) << "nothing to play";
    eng::Problems problems;
    ASSERT_TRUE(script.Load(R"([{"t": 0.1, "tap": [0, 0]},
                                {"t": 0.05, "drag": {"from": [0, 0], "to": [1, 1], "duration": 0.4}}])",
                            "f.json", problems));
    // The end is the latest finish of any action, here 0.05 + 0.4, not the time of the one that
    // starts last. The actions need not be listed in order of time.
    EXPECT_NEAR(script.EndTime(), 0.45, 1e-9);
    // By 0.3 s the tap is over but the drag still holds its finger, so the script is not finished.
    world.Step(0.3f);
    EXPECT_FALSE(script.Finished());
    world.Step(0.2f);
    EXPECT_TRUE(script.Finished());
}

TEST(InputScriptReplay, ReloadingLetsGoOfWhatIsHeld) {
    eng::World world;
    auto& in = world.Get<Input>();
    eng::Problems problems;
    ASSERT_TRUE(LoadScript(world, R"([{"t": 0, "key": "Up", "until": 100},
                                      {"t": 0, "drag": {"from": [0, 0], "to": [9, 9], "duration": 100}}])",
                           problems));
    world.Frame(FRAME);
    EXPECT_TRUE(in.GetKey(Key::Up));
    EXPECT_EQ(in.TouchCount(), 1);
    // An empty list is a valid script. Loading it must release what the old one still held, or the
    // key and the finger would stay down with nothing left to lift them.
    ASSERT_TRUE(LoadScript(world, "[]", problems));
    world.Frame(FRAME);
    EXPECT_FALSE(in.GetKey(Key::Up));
    // The finger is checked a frame later than the key, since a touch that ends still shows for
    // one frame.
    world.Frame(FRAME);
    EXPECT_EQ(in.TouchCount(), 0);
}

TEST(InputScriptLoad, BadScriptsAreRefusedWithTheirPlace) {
    struct Case {
        const char* text;
        const char* message;  // the whole first problem line
    };
    // Places are paths into the JSON: /0/tap/1 is the second number of the first action's tap.
    // Some values parse as numbers and still fail later: 1e39 fits a double but not a float, and
    // the drag at 86000 is refused because its end, 87000, passes the limit of a day.
    const Case cases[] = {
        {"[{\"t\": 1, \"tap\": [1, 2]", "bad.json: /: JSON syntax error"},
        {"{\"t\": 1}", "bad.json: /: expected a list of actions, got an object"},
        {"[5]", "bad.json: /0: expected an action object, got a number"},
        {R"([{"tap": [1, 2]}])", "bad.json: /0: missing \"t\" (the time in seconds)"},
        {R"([{"t": -1, "tap": [1, 2]}])", "bad.json: /0/t: time must not be negative (-1)"},
        {R"([{"t": "1", "tap": [1, 2]}])", "bad.json: /0/t: expected a number, got a string"},
        {R"([{"t": 1e400, "tap": [1, 2]}])",
         "bad.json: /: JSON number out of range: number overflow parsing '1e400'"},
        {R"([{"t": 1}])", "bad.json: /0: expected one of \"tap\", \"drag\", \"key\", \"click\""},
        {R"([{"t": 1, "tap": [1, 2], "click": [1, 2]}])",
         "bad.json: /0: an action does one thing: found both \"tap\" and \"click\""},
        {R"([{"t": 1, "tap": [1, 2], "hold": true}])",
         "bad.json: /0/hold: unknown key \"hold\" (t, tap, drag, key, until, click)"},
        {R"([{"t": 1, "tap": [1]}])", "bad.json: /0/tap: expected a point [x, y], got a list of 1"},
        {R"([{"t": 1, "tap": "here"}])", "bad.json: /0/tap: expected a point [x, y], got a string"},
        {R"([{"t": 1, "tap": [1, null]}])", "bad.json: /0/tap/1: expected a number, got null"},
        {R"([{"t": 1, "click": [1e39, 0]}])",
         "bad.json: /0/click/0: coordinate 1e+39 is out of range"},
        {R"([{"t": 1, "drag": [0, 0]}])",
         "bad.json: /0/drag: expected an object {\"from\", \"to\", \"duration\"}, got a list"},
        {R"([{"t": 1, "drag": {"from": [0, 0], "duration": 1}}])",
         "bad.json: /0/drag: missing \"to\""},
        {R"([{"t": 1, "drag": {"from": [0, 0], "to": [1, 1], "duration": -0.5}}])",
         "bad.json: /0/drag/duration: duration must not be negative (-0.5)"},
        {R"([{"t": 1, "drag": {"from": [0, 0], "to": [1, 1], "duration": 1, "ease": 2}}])",
         "bad.json: /0/drag/ease: unknown key \"ease\" (from, to, duration)"},
        {R"([{"t": 1, "key": "Jump"}])",
         "bad.json: /0/key: unknown key name \"Jump\" (Left, Right, Up, Down, A, D, W, S, Space, "
         "Enter, "
         "Escape, F11, R, N, M, V)"},
        {R"([{"t": 1, "key": "left"}])", "bad.json: /0/key: unknown key name \"left\""},
        {R"([{"t": 1, "key": 37}])", "bad.json: /0/key: expected a key name, got a number"},
        {R"([{"t": 2, "key": "Left", "until": 1.5}])",
         "bad.json: /0/until: until (1.5) is before t (2)"},
        {R"([{"t": 1, "tap": [1, 2], "until": 3}])",
         "bad.json: /0/until: \"until\" belongs only to a key action"},
        // Scripts that would never end.
        {R"([{"t": 1e300, "tap": [1, 2]}])",
         "bad.json: /0/t: time 1e+300 is beyond a day (86400 s): a script must end"},
        {R"([{"t": 86400.5, "click": [1, 2]}])", "bad.json: /0/t: time 86400.5 is beyond a day"},
        {R"([{"t": 1, "key": "Left", "until": 1e20}])",
         "bad.json: /0/until: until 1e+20 is beyond a day"},
        {R"([{"t": 86000, "drag": {"from": [0, 0], "to": [1, 1], "duration": 1000}}])",
         "bad.json: /0/drag/duration: the drag's end 87000 is beyond a day"},
    };
    for (const auto& c : cases) {
        // A fresh World for each case means that the action count of zero below shows that nothing
        // of the refused script was taken in.
        eng::World world;
        eng::Problems problems;
        EXPECT_FALSE(world.Get<InputScript>().Load(c.text, "bad.json", problems)) << c.text;
        ASSERT_FALSE(problems.Empty()) << c.text;
        // Only the start is compared, so an expected text may stop early where the rest is a long
        // list or the parser's own words.
        EXPECT_EQ(problems.List()[0].ToString().rfind(c.message, 0), 0u)
            << c.text << "\n  got: " << problems.Report();
        EXPECT_EQ(world.Get<InputScript>().ActionCount(), 0u);
    }
}

TEST(InputScriptLoad, EveryProblemIsReportedAndTheOldScriptStays) {
    eng::World world;
    auto& in = world.Get<Input>();
    auto& script = world.Get<InputScript>();
    eng::Problems problems;
    ASSERT_TRUE(script.Load(R"([{"t": 0.1, "tap": [5, 5]}])", "good.json", problems));
    EXPECT_FALSE(
        script.Load(R"([{"t": -1, "tap": [1, 2]}, {"t": 1, "tap": [1, 2]}, {"t": 1, "key": "Jump",
                                  "until": 0}])",
                    "bad.json", problems));
    // Loading goes on after the first problem: the third action alone gives two, its key name and
    // its "until" before its time. The second action is fine and gives none.
    ASSERT_EQ(problems.Size(), 3u) << problems.Report();
    EXPECT_EQ(problems.List()[0].path, "/0/t");
    EXPECT_EQ(problems.List()[1].path, "/2/key");
    EXPECT_EQ(problems.List()[2].path, "/2/until");
    // Adds up the touches over a third of a second. The good script's tap shows for two frames,
    // Began and Ended, so 2 means that it played once and undisturbed.
    int touchedFrames = 0;
    for (int i = 0; i < 20; ++i) {
        world.Frame(FRAME);
        touchedFrames += in.TouchCount();
    }
    EXPECT_EQ(touchedFrames, 2) << "the refused script did not replace the loaded one";
}

TEST(InputScriptReplay, ManySimultaneousFingersAreNumberedQuickly) {
    // Every tap at once: each gets the lowest free finger, and ids freed by one frame's
    // taps are handed out again from the next frame on.
    for (int n : {3, 100000}) {
        eng::World world;
        auto& in = world.Get<Input>();
        std::string text = "[";
        for (int i = 0; i < n; ++i)
            text += std::string(i ? "," : "") + R"({"t": 0, "tap": [1, 1]})";
        // The two drags start at 0.05 s, once the taps have given their fingers back, to see which
        // ids are handed out again.
        text +=
            R"(, {"t": 0.05, "drag": {"from": [2, 2], "to": [4, 4], "duration": 0.1}}, {"t": 0.05, "drag": {"from": [3, 3], "to": [4, 4], "duration": 0.1}}])";
        eng::Problems problems;
        ASSERT_TRUE(world.Get<InputScript>().Load(text, "many.json", problems))
            << problems.Report();
        auto t0 = std::chrono::steady_clock::now();
        world.Frame(FRAME);
        ASSERT_EQ(in.TouchCount(), n);
        EXPECT_EQ(in.GetTouch(0).fingerId, 0);
        // Ids follow the order in the file, from 0 to n - 1 without gaps.
        EXPECT_EQ(in.GetTouch(n - 1).fingerId, n - 1);
        // Six frames in all bring the time to 0.1 s: the taps are gone and the two drags, which
        // run until 0.15 s, are the only touches left.
        for (int i = 0; i < 5; ++i) world.Frame(FRAME);
        // Looking for a free id from 0 upwards for every tap would take about five billion steps
        // at 100000 taps, far more than this bound is meant to let through.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                  5.0);
        std::vector<int> later;
        for (int i = 0; i < in.TouchCount(); ++i) later.push_back(in.GetTouch(i).fingerId);
        EXPECT_EQ(later, (std::vector<int>{0, 1})) << "the lowest free ids, in start order";
        // These frames carry the time well past 0.15 s, so the drags have been lifted too.
        for (int i = 0; i < 20; ++i) world.Frame(FRAME);
        EXPECT_TRUE(world.Get<InputScript>().Finished());
    }
}

TEST(InputScriptLoad, KeyNamesRoundTrip) {
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
        // Starts from a value that no key has, so a lookup that reports success without setting k
        // is caught.
        Key k = Key::Count;
        ASSERT_TRUE(eng::KeyFromName(eng::KeyName(static_cast<Key>(i)), k)) << i;
        EXPECT_EQ(static_cast<int>(k), i);
    }
    Key k;
    EXPECT_FALSE(eng::KeyFromName("", k));
    // Count marks the end of the enum and is not a key, so its name must not be accepted from a
    // script.
    EXPECT_FALSE(eng::KeyFromName("Count", k));
}
