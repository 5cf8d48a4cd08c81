/*
 * Reads a JSON list of timed taps, drags, key holds and clicks, checks it, and replays it as
 * events fed to Input. Load gathers problems from the whole list and swaps in the new actions only
 * when there are none. Feed, called at the start of each Input frame, ends or moves the active
 * actions and then starts those now due. nextPending_ splits the sorted list into started and
 * waiting, and active_ holds indices into it, so the active actions must be released before
 * actions_ is replaced.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <sstream>

#include "engine/data/builder.hpp"
#include "engine/data/codec.hpp"
#include "engine/input/input.hpp"

namespace eng {

namespace input_script {
// One timed action as read from the file, with its replay state.
struct ActionData {
    enum class Kind { Tap, Drag, Key, Click };
    enum class State { Pending, Active, Done };
    Kind kind = Kind::Tap;
    double t = 0;
    double end = 0;  // a tap or click lets go one frame after t
    glm::vec2 from{0}, to{0};
    Key key = Key::Count;
    State state = State::Pending;
    int finger = -1;
    uint64_t startFrame = 0;
};
}  // namespace input_script

// Action is private to InputScript, so the reader below fills its base, which it can name.
struct InputScript::Action : input_script::ActionData {};

namespace {

// A time reached up to this much early still counts, so that hand-written times that fall
// on a frame boundary are not pushed to the next frame by rounding.
constexpr double TIME_SLACK = 1e-6;
// A script that would run longer than a day is a mistake (or "t": 1e300), not a test run:
// every time in it, the end of a drag or a held key included, stays within this.
constexpr double MAX_TIME = 86400;

std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Quotes (and shortens) text from the script for a message.
std::string Quoted(const std::string& text) {
    // The cut is by bytes and may split a UTF-8 character; the replace handler keeps dump from
    // throwing on the broken one.
    std::string s = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    return Json(s).dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string KeyList() {
    std::string out;
    for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
        if (i) out += ", ";
        out += KeyName(static_cast<Key>(i));
    }
    return out;
}

// Checks the JSON and fills ActionData. A problem clears ok but does not stop the reading, so one
// load can report several mistakes.
class ScriptReader {
public:
    ScriptReader(const std::string& file, Problems& problems) : file_(file), problems_(problems) {}
    bool ok = true;

    void Problem(const std::string& path, const std::string& message) {
        problems_.Add(file_, path, message);
        ok = false;
    }

    // Writes out only on success, so callers keep their default after a problem.
    bool Number(const Json& j, const std::string& path, double& out) {
        if (!j.is_number()) {
            Problem(path, "expected a number, got " + JsonKindName(j));
            return false;
        }
        double v = j.get<double>();
        if (!std::isfinite(v)) {
            Problem(path, "expected a finite number");
            return false;
        }
        out = v;
        return true;
    }

    // A time of the script: false (with a problem) past MAX_TIME.
    bool Within(double t, const std::string& path, const char* what) {
        if (t <= MAX_TIME) return true;
        Problem(path, std::string(what) + " " + Num(t) + " is beyond a day (" + Num(MAX_TIME) +
                          " s): a script must end");
        return false;
    }

    bool Point(const Json& j, const std::string& path, glm::vec2& out) {
        if (!j.is_array()) {
            Problem(path, "expected a point [x, y], got " + JsonKindName(j));
            return false;
        }
        if (j.size() != 2) {
            Problem(path, "expected a point [x, y], got a list of " + std::to_string(j.size()));
            return false;
        }
        // Both coordinates are tried, so two bad ones give two problems. 1e39 is a finite double
        // but lies beyond FLT_MAX, about 3.4e38, and is refused before the cast to float.
        bool good = true;
        for (size_t i = 0; i < 2; ++i) {
            double v = 0;
            std::string p = path + "/" + std::to_string(i);
            if (!Number(j[i], p, v)) {
                good = false;
            } else if (std::fabs(v) > FLT_MAX) {
                Problem(p, "coordinate " + Num(v) + " is out of range");
                good = false;
            } else {
                out[static_cast<glm::length_t>(i)] = static_cast<float>(v);
            }
        }
        return good;
    }

    void Drag(const Json& j, const std::string& path, input_script::ActionData& a);
    bool Read(const Json& j, const std::string& path, input_script::ActionData& a);

private:
    const std::string& file_;
    Problems& problems_;
};

// Needs a.t to be set already, since the end is t plus duration: t 6.0 with duration 0.5 gives
// 6.5. A duration of 0 is allowed; the finger then lifts at its target in the next frame.
void ScriptReader::Drag(const Json& j, const std::string& path, input_script::ActionData& a) {
    if (!j.is_object()) {
        Problem(path,
                "expected an object {\"from\", \"to\", \"duration\"}, got " + JsonKindName(j));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (k != "from" && k != "to" && k != "duration")
            Problem(path + "/" + k, "unknown key " + Quoted(k) + " (from, to, duration)");
    }
    const char* required[] = {"from", "to", "duration"};
    for (const char* k : required)
        if (!j.contains(k)) Problem(path, std::string("missing \"") + k + "\"");
    if (auto it = j.find("from"); it != j.end()) Point(*it, path + "/from", a.from);
    if (auto it = j.find("to"); it != j.end()) Point(*it, path + "/to", a.to);
    if (auto it = j.find("duration"); it != j.end()) {
        double d = 0;
        if (Number(*it, path + "/duration", d)) {
            if (d < 0)
                Problem(path + "/duration", "duration must not be negative (" + Num(d) + ")");
            else if (Within(a.t + d, path + "/duration", "the drag's end"))
                a.end = a.t + d;
        }
    }
}

bool ScriptReader::Read(const Json& j, const std::string& path, input_script::ActionData& a) {
    using Kind = input_script::ActionData::Kind;
    // Starting ok afresh makes the result speak for this action alone. Joined with the earlier
    // value at the end, one bad action leaves ok false for the script, while a later good one
    // still returns true.
    const bool before = ok;
    ok = true;
    if (!j.is_object()) {
        Problem(path, "expected an action object, got " + JsonKindName(j));
        bool good = ok;
        ok = before && good;
        return good;
    }
    static const char* KINDS[] = {"tap", "drag", "key", "click"};
    std::vector<std::string> kinds;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        bool isKind = std::find_if(std::begin(KINDS), std::end(KINDS),
                                   [&k](const char* n) { return k == n; }) != std::end(KINDS);
        if (isKind)
            kinds.push_back(k);
        else if (k == "until") {
            if (!j.contains("key"))
                Problem(path + "/until", "\"until\" belongs only to a key action");
        } else if (k != "t")
            Problem(path + "/" + k,
                    "unknown key " + Quoted(k) + " (t, tap, drag, key, until, click)");
    }

    if (auto it = j.find("t"); it == j.end()) {
        Problem(path, "missing \"t\" (the time in seconds)");
    } else if (Number(*it, path + "/t", a.t)) {
        // A time past the limit falls back to 0, so that the end worked out from it below is not
        // reported for the same excess.
        if (a.t < 0)
            Problem(path + "/t", "time must not be negative (" + Num(a.t) + ")");
        else if (!Within(a.t, path + "/t", "time"))
            a.t = 0;
    }
    // Must follow the reading of t. A key without "until" keeps this end, so it is let go in the
    // next frame.
    a.end = a.t;

    if (kinds.empty()) {
        Problem(path, "expected one of \"tap\", \"drag\", \"key\", \"click\"");
    } else if (kinds.size() > 1) {
        Problem(path, "an action does one thing: found both \"" + kinds[0] + "\" and \"" +
                          kinds[1] + "\"");
    } else {
        const std::string& kind = kinds[0];
        const Json& v = j.at(kind);
        const std::string p = path + "/" + kind;
        if (kind == "tap") {
            a.kind = Kind::Tap;
            Point(v, p, a.from);
            a.to = a.from;
        } else if (kind == "click") {
            a.kind = Kind::Click;
            Point(v, p, a.from);
            a.to = a.from;
        } else if (kind == "drag") {
            a.kind = Kind::Drag;
            Drag(v, p, a);
        } else {
            a.kind = Kind::Key;
            if (!v.is_string()) {
                Problem(p, "expected a key name, got " + JsonKindName(v));
            } else if (!KeyFromName(v.get<std::string>(), a.key)) {
                Problem(
                    p, "unknown key name " + Quoted(v.get<std::string>()) + " (" + KeyList() + ")");
            }
            if (auto it = j.find("until"); it != j.end()) {
                double until = 0;
                if (Number(*it, path + "/until", until)) {
                    if (until < a.t)
                        Problem(path + "/until",
                                "until (" + Num(until) + ") is before t (" + Num(a.t) + ")");
                    else if (Within(until, path + "/until", "until"))
                        a.end = until;
                }
            }
        }
    }
    bool good = ok;
    ok = before && good;
    return good;
}

}  // namespace

InputScript::InputScript(World& world) : world_(world) {
    // Fed from inside Input's own frame start, so that what the script does at time t
    // is already this frame's state, whichever service was created first.
    hook_ = world_.Get<Input>().AddFeeder([this] { Feed(); });
}

// Find allows for Input having gone first. While it is there, what the script still holds is let
// go and the feeder, which captures this, is removed.
InputScript::~InputScript() {
    if (Input* input = world_.Find<Input>()) {
        ReleaseActive();
        input->RemoveFeeder(hook_);
    }
}

size_t InputScript::ActionCount() const { return actions_.size(); }

// All or nothing: on failure the script already loaded stays in place and goes on playing.
bool InputScript::Load(const std::string& jsonText, const std::string& file, Problems& problems) {
    ScriptReader reader(file, problems);
    std::optional<Json> parsed;
    try {
        parsed = ParseJson(jsonText, file, problems);
    } catch (const Json::out_of_range& e) {
        std::string what = e.what();
        // Cuts the library's leading tag, such as "[json.exception.out_of_range.406] ", and keeps
        // the readable part.
        if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
        reader.Problem("", "JSON number out of range: " + what);
        return false;
    } catch (const Json::exception& e) {
        reader.Problem("", std::string("unreadable JSON: ") + e.what());
        return false;
    }
    if (!parsed) return false;
    const Json& doc = *parsed;
    if (!doc.is_array()) {
        reader.Problem("", "expected a list of actions, got " + JsonKindName(doc));
        return false;
    }
    std::vector<Action> loaded;
    loaded.reserve(doc.size());
    for (size_t i = 0; i < doc.size(); ++i) {
        Action a;
        std::string path = "/";
        path += std::to_string(i);
        if (reader.Read(doc[i], path, a)) loaded.push_back(a);
    }
    if (!reader.ok) return false;
    // Actions due in the same frame start in file order.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Action& x, const Action& y) { return x.t < y.t; });
    // Must come before actions_ is replaced: active_ holds indices into the old list, and what
    // those actions pressed would otherwise stay down. It also moves nextPending_ to the old size,
    // hence the reset below.
    ReleaseActive();
    actions_ = std::move(loaded);
    nextPending_ = 0;
    return true;
}

// Also true when nothing was loaded.
bool InputScript::Finished() const { return nextPending_ == actions_.size() && active_.empty(); }

// The list is sorted by start, not by end, so the whole of it is searched: a drag from 1 to 9
// outlasts a tap at 5. An empty list gives 0.
double InputScript::EndTime() const {
    double end = 0;
    for (const auto& a : actions_) end = std::max(end, a.end);
    return end;
}

// The heap gives the smallest freed id before a new one is made. With 0, 1 and 2 down and 1 let
// go, the next two fingers get 1 and 3.
int InputScript::TakeFinger() {
    if (!freeFingers_.empty()) {
        int id = freeFingers_.top();
        freeFingers_.pop();
        return id;
    }
    return nextFinger_++;
}

// Only parks the id; the next Feed puts it in the heap. Reused at once, it would meet the lifted
// finger in Input, which would hold the new Down back.
void InputScript::ReleaseFinger(int id) { fingersReleased_.push_back(id); }

// Abandons the run: active actions let go, with their touches cancelled, and pending ones are
// marked done, so Finished is true afterwards. Without Input only the script's own state is reset.
void InputScript::ReleaseActive() {
    Input* input = world_.Find<Input>();
    for (size_t i : active_) {
        Action& a = actions_[i];
        a.state = Action::State::Done;
        if (!input) continue;
        switch (a.kind) {
            case Action::Kind::Tap:
            case Action::Kind::Drag:
                input->FingerUp(a.finger, a.from, true);
                break;
            case Action::Kind::Key:
                input->KeyUp(a.key);
                break;
            case Action::Kind::Click:
                input->MouseUp(0, a.from);
                break;
        }
    }
    active_.clear();
    for (size_t i = nextPending_; i < actions_.size(); ++i) actions_[i].state = Action::State::Done;
    nextPending_ = actions_.size();
    freeFingers_ = {};
    nextFinger_ = 0;
    fingersReleased_.clear();
    keyHolds_.fill(0);
    clickHolds_ = 0;
}

void InputScript::Feed() {
    Input& input = world_.Get<Input>();
    // With t 5.0 and unscaledTime 4.9999995, now is 5.0000005 and the action starts in this frame.
    const double now = world_.time.unscaledTime + TIME_SLACK;
    const uint64_t frame = world_.time.frameCount;
    // Fingers let go last frame may be handed out again from this one.
    for (int id : fingersReleased_) freeFingers_.push(id);
    fingersReleased_.clear();

    // What ends this frame first, then what starts (a started action ends at the
    // earliest in the next frame, so its start is always seen).
    size_t kept = 0;
    for (size_t i : active_) {
        Action& a = actions_[i];
        if (a.startFrame < frame) {
            switch (a.kind) {
                case Action::Kind::Tap:
                    input.FingerUp(a.finger, a.from);
                    ReleaseFinger(a.finger);
                    a.state = Action::State::Done;
                    break;
                case Action::Kind::Click:
                    if (--clickHolds_ == 0) input.MouseUp(0, a.from);
                    a.state = Action::State::Done;
                    break;
                case Action::Kind::Key:
                    if (now >= a.end) {
                        // Overlapping holds of a key are counted. Left held from 7.0 to 7.5 and
                        // again from 7.3 to 8.0 counts 1, 2, 1, 0: KeyDown goes out at 7.0 and
                        // KeyUp at 8.0.
                        if (--keyHolds_[static_cast<size_t>(a.key)] == 0) input.KeyUp(a.key);
                        a.state = Action::State::Done;
                    }
                    break;
                case Action::Kind::Drag:
                    if (now >= a.end) {
                        // The lift carries the target itself, so the drag ends exactly there even
                        // when the last move fell short or a long frame skipped the moves.
                        input.FingerUp(a.finger, a.to);
                        ReleaseFinger(a.finger);
                        a.state = Action::State::Done;
                    } else {
                        // A drag whose end equals t took the branch above, so the divisor is not
                        // zero here. From x 540 to 800 over 6.0 to 6.5, time 6.25 gives f 0.5 and
                        // x 670. The clamp covers a drag started slightly early through the slack.
                        double f =
                            std::clamp((world_.time.unscaledTime - a.t) / (a.end - a.t), 0.0, 1.0);
                        input.FingerMove(a.finger,
                                         a.from + (a.to - a.from) * static_cast<float>(f));
                    }
                    break;
            }
        }
        if (a.state == Action::State::Active) active_[kept++] = i;
    }
    active_.resize(kept);
    // Stops at the first action not yet due, which works only because Load sorted by t. After a
    // long frame several may start together.
    for (; nextPending_ < actions_.size() && now >= actions_[nextPending_].t; ++nextPending_) {
        Action& a = actions_[nextPending_];
        a.state = Action::State::Active;
        a.startFrame = frame;
        active_.push_back(nextPending_);
        switch (a.kind) {
            case Action::Kind::Tap:
            case Action::Kind::Drag:
                a.finger = TakeFinger();
                input.FingerDown(a.finger, a.from);
                break;
            case Action::Kind::Key:
                if (keyHolds_[static_cast<size_t>(a.key)]++ == 0) input.KeyDown(a.key);
                break;
            case Action::Kind::Click:
                // Clicks that overlap share the one button as holds share a key: the first presses
                // it, the last releases it.
                if (clickHolds_++ == 0) input.MouseDown(0, a.from);
                break;
        }
    }
}

}  // namespace eng
