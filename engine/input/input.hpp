// Input: this frame's touches (with phases), held keys and mouse buttons, fed by the
// platform backend (or an input script) as events and turned into per-frame state at
// the start of each frame.
//
// Screen coordinates are pixels with the origin at the bottom-left corner, y up.
//
// Touch phases, as seen by the game once per frame:
//   Began       the finger went down since the previous frame (even if it also moved;
//               position is where it went down, delta is zero);
//   Moved       its position changed since the previous frame;
//   Stationary  it stayed where it was;
//   Ended / Cancelled   it was lifted (or the system took it away); shown for exactly
//               one frame, then the touch is gone.
// A finger that goes down and up within one frame shows Began, then Ended the next
// frame. The touch list keeps the order in which the fingers went down. A key or mouse
// button pressed and released within one frame likewise reads as held (and down) for
// that frame and released the next.
#pragma once
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/problems.hpp"
#include "engine/loop/world.hpp"

namespace eng {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0};
    glm::vec2 deltaPosition{0};
    TouchPhase phase = TouchPhase::Began;
};

enum class Key { Left, Right, Up, Down, A, D, W, S, Space, Enter, Escape, F11, R, N, M, V, Count };

// The key's name as written in input scripts ("Left", "F11"); "" for Key::Count.
const char* KeyName(Key key);
// Parses a key name (exact, case-sensitive); false when there is no such key.
bool KeyFromName(std::string_view name, Key& out);

class Input : public Service {
public:
    explicit Input(World& world);
    ~Input() override;

    // --- read by the game (state of this frame) --------------------------------------
    int TouchCount() const { return static_cast<int>(touches_.size()); }
    // Throws std::out_of_range for an index outside [0, TouchCount()).
    const Touch& GetTouch(int index) const;
    bool GetKey(Key key) const;      // held this frame
    bool GetKeyDown(Key key) const;  // went down this frame
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;  // went down this frame
    bool GetMouseButtonUp(int button) const;
    glm::vec2 MousePosition() const { return mouse_; }
    glm::ivec2 ScreenSize() const { return screen_; }

    // --- fed by the backend (take effect at the start of the next frame) ---------------
    void SetScreenSize(glm::ivec2 size) { screen_ = size; }
    void FingerDown(int id, glm::vec2 pos);
    void FingerMove(int id, glm::vec2 pos);
    void FingerUp(int id, glm::vec2 pos, bool cancelled = false);
    void KeyDown(Key key);
    void KeyUp(Key key);
    void MouseDown(int button, glm::vec2 pos);
    void MouseUp(int button, glm::vec2 pos);
    void MouseMove(glm::vec2 pos);
    // Drops every held key, button and finger (focus lost).
    void ReleaseAll();

    // With this set, the left mouse button acts as finger 0 (desktop --touch); the
    // mouse itself is still reported too.
    bool mouseAsTouch = false;

    // A source of events (the input script) called at the start of every frame's input
    // phase, before the queued events become the frame's state. Returns an id.
    int AddFeeder(std::function<void()> feeder);
    void RemoveFeeder(int id);

private:
    void BeginFrame();  // phase Input
    struct Event;
    struct Finger;
    struct Feeder {
        int id;
        std::function<void()> fn;
    };
    std::vector<Finger> fingers_;  // in the order they went down
    std::vector<Feeder> feeders_;
    int nextFeederId_ = 1;
    bool mouseFingerDown_ = false;  // mouseAsTouch: the left button currently holds finger 0
    std::vector<Event> queued_;
    std::vector<Touch> touches_;
    std::array<bool, static_cast<size_t>(Key::Count)> held_{}, down_{};
    std::array<bool, 3> buttonHeld_{}, buttonDown_{}, buttonUp_{};
    glm::vec2 mouse_{0};
    glm::ivec2 screen_{1080, 1920};
    int hook_ = 0;
    World& world_;
};

// Replays a recorded or hand-written list of timed actions (see docs/input-script.md):
//   [{"t": 5.0, "tap": [540, 900]},
//    {"t": 6.0, "drag": {"from": [540, 900], "to": [800, 900], "duration": 0.5}},
//    {"t": 7.0, "key": "Left", "until": 7.5},
//    {"t": 9.0, "click": [540, 900]}]
// Times are seconds of unscaled time since the start of the run.
class InputScript : public Service {
public:
    explicit InputScript(World& world);
    ~InputScript() override;
    // False (with problems) when the script is not valid.
    bool Load(const std::string& jsonText, const std::string& file, Problems& problems);
    bool Finished() const;
    double EndTime() const;  // when the last action ends
    size_t ActionCount() const;

private:
    void Feed();  // phase Input, before Input::BeginFrame
    void ReleaseActive();
    int TakeFinger();
    void ReleaseFinger(int id);
    struct Action;
    std::vector<Action> actions_;  // by start time
    size_t nextPending_ = 0;       // actions_ before this one have started
    std::vector<size_t> active_;   // started, not yet ended, in start order
    // Finger ids: the lowest free one is handed out, as a touch screen numbers fingers. A
    // heap of freed ids keeps that cheap for any number of fingers at once.
    std::priority_queue<int, std::vector<int>, std::greater<int>> freeFingers_;
    int nextFinger_ = 0;                // every id below it has been handed out
    std::vector<int> fingersReleased_;  // this frame: not handed out again until the next
    std::array<int, static_cast<size_t>(Key::Count)> keyHolds_{};
    int clickHolds_ = 0;
    int hook_ = 0;
    World& world_;
};

}  // namespace eng
