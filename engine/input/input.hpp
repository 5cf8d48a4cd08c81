// Input: this frame's touches (with phases), held keys and mouse buttons, fed by the
// platform backend (or an input script) as events and turned into per-frame state at
// the start of each frame.
//
// Screen coordinates are pixels with the origin at the bottom-left corner, y up.
#pragma once
#include <array>
#include <glm/glm.hpp>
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

enum class Key { Left, Right, Up, Down, A, D, W, S, Space, Enter, Escape, F11, R, N, M, Count };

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

    // With this set, the left mouse button acts as finger 0 (desktop --touch).
    bool mouseAsTouch = false;

private:
    void BeginFrame();  // phase Input
    struct Event;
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

private:
    void Feed();  // phase Input, before Input::BeginFrame
    struct Action;
    std::vector<Action> actions_;
    int hook_ = 0;
    World& world_;
};

}  // namespace eng
