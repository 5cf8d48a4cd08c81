/*
 * Turns the stream of finger, key and mouse events into one steady picture per frame. The feeding
 * methods append to a queue; in the world's input phase BeginFrame runs the feeders, drops touches
 * whose end was shown, applies the queue in order and rebuilds the touch list. The getters read
 * that state until the next BeginFrame. An event that would hide an earlier one of the same frame
 * goes back into the queue, so that the game sees both a press and its release.
 */
#include "engine/input/input.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace eng {

namespace {

constexpr const char* KEY_NAMES[] = {"Left",  "Right", "Up",     "Down", "A", "D", "W", "S",
                                     "Space", "Enter", "Escape", "F11",  "R", "N", "M", "V"};
// The table is indexed by the value of Key, so its order must follow the enum. A key added without
// a name stops the build here; two names swapped would not.
static_assert(sizeof(KEY_NAMES) / sizeof(KEY_NAMES[0]) == static_cast<size_t>(Key::Count));

constexpr size_t KEY_COUNT = static_cast<size_t>(Key::Count);

// False for Key::Count and for numbers cast from outside the enum, so a key that passes can index
// the per-key arrays.
bool ValidKey(Key key) {
    int k = static_cast<int>(key);
    return k >= 0 && k < static_cast<int>(KEY_COUNT);
}

bool ValidButton(int button) { return button >= 0 && button < 3; }

bool Finite(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

const char* KeyName(Key key) { return ValidKey(key) ? KEY_NAMES[static_cast<size_t>(key)] : ""; }

bool KeyFromName(std::string_view name, Key& out) {
    for (size_t i = 0; i < KEY_COUNT; ++i) {
        if (name == KEY_NAMES[i]) {
            out = static_cast<Key>(i);
            return true;
        }
    }
    return false;
}

struct Input::Event {
    enum class Kind {
        FingerDown,
        FingerMove,
        FingerUp,
        KeyDown,
        KeyUp,
        MouseDown,
        MouseUp,
        MouseMove,
        ReleaseAll
    };
    Kind kind;
    int id = 0;  // finger id, key or mouse button
    glm::vec2 pos{0};
    bool cancelled = false;
};

// The gap between latest and shown is the delta of the next touch; shown catches up when the touch
// list is built, except in the Began frame.
struct Input::Finger {
    int id = 0;
    glm::vec2 latest{0};  // last reported position
    glm::vec2 shown{0};   // position the game saw in the last frame (the down position at first)
    bool began = false;   // went down since the previous frame
    bool lifted = false;
    bool cancelled = false;
    bool endShown = false;  // its Ended/Cancelled frame has been seen: gone next frame
};

Input::Input(World& world) : world_(world) {
    hook_ = world_.AddPhaseHook(Phase::Input, [this] { BeginFrame(); });
}

Input::~Input() { world_.RemovePhaseHook(hook_); }

// The reference points into the list that BeginFrame clears and refills, so copy the Touch to keep
// it past this frame.
const Touch& Input::GetTouch(int index) const {
    if (index < 0 || index >= TouchCount())
        throw std::out_of_range("touch index " + std::to_string(index) + " out of range (" +
                                std::to_string(TouchCount()) + " touches this frame)");
    return touches_[static_cast<size_t>(index)];
}

bool Input::GetKey(Key key) const { return ValidKey(key) && held_[static_cast<size_t>(key)]; }
bool Input::GetKeyDown(Key key) const { return ValidKey(key) && down_[static_cast<size_t>(key)]; }
bool Input::GetMouseButton(int button) const {
    return ValidButton(button) && buttonHeld_[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonDown(int button) const {
    return ValidButton(button) && buttonDown_[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonUp(int button) const {
    return ValidButton(button) && buttonUp_[static_cast<size_t>(button)];
}

// --- events from the backend --------------------------------------------------------

void Input::FingerDown(int id, glm::vec2 pos) {
    if (Finite(pos)) queued_.push_back({Event::Kind::FingerDown, id, pos});
}
void Input::FingerMove(int id, glm::vec2 pos) {
    if (Finite(pos)) queued_.push_back({Event::Kind::FingerMove, id, pos});
}
void Input::FingerUp(int id, glm::vec2 pos, bool cancelled) {
    // A lift must never be lost, or the finger would stay down for good.
    if (!Finite(pos)) pos = glm::vec2(0);
    queued_.push_back({Event::Kind::FingerUp, id, pos, cancelled});
}
void Input::KeyDown(Key key) {
    if (ValidKey(key)) queued_.push_back({Event::Kind::KeyDown, static_cast<int>(key)});
}
void Input::KeyUp(Key key) {
    if (ValidKey(key)) queued_.push_back({Event::Kind::KeyUp, static_cast<int>(key)});
}

void Input::MouseDown(int button, glm::vec2 pos) {
    if (!ValidButton(button) || !Finite(pos)) return;
    queued_.push_back({Event::Kind::MouseDown, button, pos});
    // mouseFingerDown_ changes at once, not at the next frame, so that a second press before the
    // release does not put finger 0 down again.
    if (button == 0 && mouseAsTouch && !mouseFingerDown_) {
        mouseFingerDown_ = true;
        FingerDown(0, pos);
    }
}

void Input::MouseUp(int button, glm::vec2 pos) {
    if (!ValidButton(button)) return;
    if (!Finite(pos)) pos = mouse_;
    queued_.push_back({Event::Kind::MouseUp, button, pos});
    // Tests the finger and not mouseAsTouch: when the option is switched off during a press,
    // finger 0 is still lifted.
    if (button == 0 && mouseFingerDown_) {
        mouseFingerDown_ = false;
        FingerUp(0, pos);
    }
}

void Input::MouseMove(glm::vec2 pos) {
    if (!Finite(pos)) return;
    queued_.push_back({Event::Kind::MouseMove, 0, pos});
    if (mouseFingerDown_) FingerMove(0, pos);
}

// Queued like the rest, so events fed after it still count. The mouse's finger is forgotten at
// once, and a later release of the button sends no second lift.
void Input::ReleaseAll() {
    mouseFingerDown_ = false;
    queued_.push_back({Event::Kind::ReleaseAll});
}

int Input::AddFeeder(std::function<void()> feeder) {
    int id = nextFeederId_++;
    feeders_.push_back({id, std::move(feeder)});
    return id;
}

void Input::RemoveFeeder(int id) {
    std::erase_if(feeders_, [id](const Feeder& f) { return f.id == id; });
}

// --- the frame's state ----------------------------------------------------------------

void Input::BeginFrame() {
    if (!feeders_.empty()) {
        // A feeder may add or remove feeders while it runs.
        auto feeders = feeders_;
        // Feeders run before the queue is taken, so what they feed belongs to this frame. The loop
        // runs over a copy, so a change to feeders_ counts from the next frame.
        for (auto& f : feeders) f.fn();
    }

    // A finger lifted in its Began frame stays, since its end has yet to be shown.
    std::erase_if(fingers_, [](const Finger& f) { return f.endShown; });
    for (auto& f : fingers_) f.began = false;
    down_.fill(false);
    buttonDown_.fill(false);
    buttonUp_.fill(false);

    // An event that cannot show in this frame (the second half of a press and release,
    // a finger going down again after it was lifted) waits for the next one, and so does
    // everything after it for the same finger, key or button, to keep their order.
    std::vector<Event> events = std::move(queued_);
    // A moved-from vector need not be empty, and the loop below puts the events it holds back into
    // queued_.
    queued_.clear();
    // Looked up by id, so that a frame with thousands of fingers (a replayed script) costs
    // no more per finger than a frame with one.
    std::unordered_set<int> heldFingers;
    std::unordered_map<int, size_t> fingerAt;
    // The indices stay valid through the loop because fingers_ only grows at its end there. A
    // pointer from findFinger may not survive a push_back, so each event looks its finger up
    // again.
    for (size_t i = 0; i < fingers_.size(); ++i) fingerAt.emplace(fingers_[i].id, i);
    std::array<bool, KEY_COUNT> heldKeys{};
    std::array<bool, 3> heldButtons{};
    bool anyButtonHeld = false;
    auto findFinger = [this, &fingerAt](int id) -> Finger* {
        auto it = fingerAt.find(id);
        return it == fingerAt.end() ? nullptr : &fingers_[it->second];
    };
    auto fingerHeldBack = [&heldFingers](int id) { return heldFingers.count(id) > 0; };

    for (const Event& e : events) {
        // Only the key and button cases use k; their ids were range checked when queued. A finger
        // id can be any int and is not used as an index.
        const auto k = static_cast<size_t>(e.id);
        switch (e.kind) {
            case Event::Kind::FingerDown: {
                if (fingerHeldBack(e.id)) {
                    queued_.push_back(e);
                    break;
                }
                Finger* f = findFinger(e.id);
                if (!f) {
                    Finger nf;
                    nf.id = e.id;
                    nf.latest = nf.shown = e.pos;
                    nf.began = true;
                    fingerAt.emplace(nf.id, fingers_.size());
                    fingers_.push_back(nf);
                } else if (!f->lifted) {
                    f->latest = e.pos;  // down again without an up: the backend lost the up
                } else {
                    // The old touch has yet to show its end. With Down, Up, Down of one finger in
                    // a single batch, frame 1 shows Began, frame 2 shows Ended and holds the
                    // second Down back again, and frame 3, with the old finger erased, shows
                    // Began.
                    heldFingers.insert(e.id);
                    queued_.push_back(e);
                }
                break;
            }
            case Event::Kind::FingerMove: {
                if (fingerHeldBack(e.id)) {
                    queued_.push_back(e);
                    break;
                }
                if (Finger* f = findFinger(e.id); f && !f->lifted) f->latest = e.pos;
                break;
            }
            case Event::Kind::FingerUp: {
                if (fingerHeldBack(e.id)) {
                    queued_.push_back(e);
                    break;
                }
                if (Finger* f = findFinger(e.id); f && !f->lifted) {
                    f->latest = e.pos;
                    f->lifted = true;
                    f->cancelled = e.cancelled;
                }
                break;
            }
            case Event::Kind::KeyDown:
                // A key already held ignores further Downs, so key repeat does not read as new
                // presses.
                if (heldKeys[k]) {
                    queued_.push_back(e);
                } else if (!held_[k]) {
                    held_[k] = true;
                    down_[k] = true;
                }
                break;
            case Event::Kind::KeyUp:
                // A key pressed in this batch keeps its Up for the next frame, and its later
                // events queue behind it. After Down, Up, Down, frame 1 reads as down; frame 2
                // applies both the Up and the second Down, so GetKeyDown is true again.
                if (heldKeys[k] || down_[k]) {
                    heldKeys[k] = true;
                    queued_.push_back(e);
                } else {
                    held_[k] = false;
                }
                break;
            case Event::Kind::MouseDown:
                if (heldButtons[k]) {
                    queued_.push_back(e);
                    break;
                }
                mouse_ = e.pos;
                if (!buttonHeld_[k]) {
                    buttonHeld_[k] = true;
                    buttonDown_[k] = true;
                }
                break;
            case Event::Kind::MouseUp:
                if (heldButtons[k] || buttonDown_[k]) {
                    heldButtons[k] = true;
                    // Pointer moves after a waiting release wait too, or the release, applied a
                    // frame later, would set the pointer back to an older place.
                    anyButtonHeld = true;
                    queued_.push_back(e);
                    break;
                }
                mouse_ = e.pos;
                if (buttonHeld_[k]) {
                    buttonHeld_[k] = false;
                    buttonUp_[k] = true;
                }
                break;
            case Event::Kind::MouseMove:
                if (anyButtonHeld)
                    queued_.push_back(e);
                else
                    mouse_ = e.pos;
                break;
            case Event::Kind::ReleaseAll:
                // Whatever was waiting belongs to the time before focus was lost.
                queued_.clear();
                heldFingers.clear();
                heldKeys.fill(false);
                heldButtons.fill(false);
                anyButtonHeld = false;
                // A finger already lifted keeps the end it had. One that went down in this same
                // batch still shows Began first and Cancelled in the next frame.
                for (auto& f : fingers_) {
                    if (f.lifted) continue;
                    f.lifted = true;
                    f.cancelled = true;
                }
                held_.fill(false);
                down_.fill(false);
                buttonHeld_.fill(false);
                buttonDown_.fill(false);
                break;
        }
    }

    touches_.clear();
    for (auto& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        // Tested before lifted, so a quick tap shows its start first. Down at (100, 100) and moved
        // to (130, 100) in one frame gives Began at (100, 100); shown stays there, and the next
        // frame gives (130, 100) with delta (30, 0).
        if (f.began) {
            t.position = f.shown;
            t.phase = TouchPhase::Began;
        } else {
            t.position = f.latest;
            t.deltaPosition = f.latest - f.shown;
            if (f.lifted) {
                t.phase = f.cancelled ? TouchPhase::Cancelled : TouchPhase::Ended;
                f.endShown = true;
            } else {
                t.phase =
                    t.deltaPosition != glm::vec2(0) ? TouchPhase::Moved : TouchPhase::Stationary;
            }
            f.shown = f.latest;
        }
        touches_.push_back(t);
    }
}

}  // namespace eng
