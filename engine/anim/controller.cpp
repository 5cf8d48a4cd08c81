#include <cmath>
#include <map>
#include <set>

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/loop/world.hpp"
#include "engine/resources/content.hpp"

namespace eng {

namespace {

// Reads one controller document, adding a problem for every fault.
class ControllerReader {
public:
    ControllerReader(const std::string& file, Problems& problems)
        : file_(file), problems_(problems) {}

    void Problem(const std::string& path, const std::string& message) {
        problems_.Add(file_, path, message);
    }

    void CheckKeys(const Json& obj, const std::string& path, const std::set<std::string>& known) {
        for (auto& [key, value] : obj.items())
            if (!known.count(key)) Problem(path + "/" + key, "unknown key \"" + key + "\"");
    }

    bool Object(const Json& j, const std::string& path) {
        if (j.is_object()) return true;
        Problem(path, "expected an object, got " + JsonKindName(j));
        return false;
    }

    const Json* List(const Json& obj, const char* key, const std::string& path) {
        auto it = obj.find(key);
        if (it == obj.end()) return nullptr;
        if (it->is_array()) return &*it;
        Problem(path + "/" + key, "expected a list, got " + JsonKindName(*it));
        return nullptr;
    }

    // A non-empty string; reports it missing when `required`.
    bool Name(const Json& obj, const char* key, const std::string& path, bool required,
              std::string& out) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Problem(path, std::string("missing \"") + key + "\"");
            return false;
        }
        if (!it->is_string()) {
            Problem(path + "/" + key, "expected a string, got " + JsonKindName(*it));
            return false;
        }
        if (it->get<std::string>().empty()) {
            Problem(path + "/" + key, "must not be empty");
            return false;
        }
        out = it->get<std::string>();
        return true;
    }

    // A finite number that is not negative (with `positive`, not 0 either).
    void Number(const Json& obj, const char* key, const std::string& path, bool required,
                bool positive, float& out) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Problem(path, std::string("missing \"") + key + "\"");
            return;
        }
        std::string at = path + "/" + key;
        if (!it->is_number()) {
            Problem(at, "expected a number, got " + JsonKindName(*it));
            return;
        }
        double v = it->get<double>();
        if (!std::isfinite(v))
            Problem(at, "number is not finite");
        else if (v < 0)
            Problem(at, "must not be negative");
        else if (positive && v == 0)
            Problem(at, "must be greater than 0");
        else
            out = static_cast<float>(v);
    }

    void Bool(const Json& obj, const char* key, const std::string& path, bool& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return;
        if (it->is_boolean())
            out = it->get<bool>();
        else
            Problem(path + "/" + key, "expected true or false, got " + JsonKindName(*it));
    }

private:
    const std::string& file_;
    Problems& problems_;
};

const char* ANY_STATE = "*";

// The controllers of one world, each file read once; a broken file keeps its report.
class AnimatorControllers : public Service {
public:
    explicit AnimatorControllers(World& world) : world_(world) {}

    std::shared_ptr<const AnimatorController> Load(const std::string& name, std::string& error) {
        if (world_.content.Stale(generation_)) {
            loaded_.clear();
            failures_.clear();
        }
        if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
        if (auto it = failures_.find(name); it != failures_.end()) {
            error = it->second;
            return nullptr;
        }
        auto fail = [&](std::string why) -> std::shared_ptr<const AnimatorController> {
            error = why;
            failures_[name] = std::move(why);
            return nullptr;
        };
        std::string rel = "anim/" + name + ".json";
        if (name.empty() || !ContentStore::IsSafeRelative(rel))
            return fail("\"" + name + "\" is not an animator controller name");
        std::string refused;
        auto text = world_.content.Read(rel, refused);
        if (!text)
            return fail(refused.empty()
                            ? "no animator controller named \"" + name + "\" (" + rel + ")"
                            : refused);
        Problems problems;
        auto doc = ParseJson(*text, rel, problems);
        std::shared_ptr<AnimatorController> controller;
        if (doc) controller = AnimatorController::Parse(*doc, rel, problems);
        if (!controller) {
            std::string report = problems.Report();
            if (!report.empty() && report.back() == '\n') report.pop_back();
            return fail(report.empty() ? rel + ": unreadable" : report);
        }
        controller->name = name;
        loaded_[name] = controller;
        return controller;
    }

private:
    World& world_;
    std::map<std::string, std::shared_ptr<const AnimatorController>> loaded_;
    std::map<std::string, std::string> failures_;
    uint64_t generation_ = 0;
};

}  // namespace

const AnimState* AnimatorController::FindState(const std::string& n) const {
    for (const auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

const AnimClip* AnimatorController::FindClip(const std::string& n) const {
    for (const auto& c : clips)
        if (c.name == n) return &c;
    return nullptr;
}

bool AnimatorController::HasTrigger(const std::string& n) const {
    for (const auto& t : triggers)
        if (t == n) return true;
    return false;
}

std::shared_ptr<const AnimatorController> AnimatorController::LoadAsset(World& world,
                                                                        const std::string& name,
                                                                        std::string& error) {
    return world.Get<AnimatorControllers>().Load(name, error);
}

std::shared_ptr<AnimatorController> AnimatorController::Parse(const Json& doc,
                                                              const std::string& file,
                                                              Problems& problems) {
    const size_t before = problems.Size();
    ControllerReader r(file, problems);
    if (!r.Object(doc, "")) return nullptr;
    r.CheckKeys(doc, "", {"defaultState", "clips", "states", "triggers", "transitions"});
    auto c = std::make_shared<AnimatorController>();

    if (const Json* clips = r.List(doc, "clips", "")) {
        for (size_t i = 0; i < clips->size(); ++i) {
            const Json& j = (*clips)[i];
            std::string path = "/clips/" + std::to_string(i);
            if (!r.Object(j, path)) continue;
            r.CheckKeys(j, path, {"name", "length", "loop", "tracks"});
            AnimClip clip;
            bool named = r.Name(j, "name", path, true, clip.name);
            r.Number(j, "length", path, true, true, clip.length);
            r.Bool(j, "loop", path, clip.loop);
            ParseClipTracks(j, file, path, clip, problems);
            if (!named) continue;
            if (c->FindClip(clip.name)) {
                r.Problem(path + "/name", "duplicate clip \"" + clip.name + "\"");
                continue;
            }
            c->clips.push_back(std::move(clip));
        }
    }

    const Json* states = r.List(doc, "states", "");
    if (!doc.contains("states")) r.Problem("", "missing \"states\"");
    if (states) {
        for (size_t i = 0; i < states->size(); ++i) {
            const Json& j = (*states)[i];
            std::string path = "/states/" + std::to_string(i);
            if (!r.Object(j, path)) continue;
            r.CheckKeys(j, path, {"name", "clip", "speed"});
            AnimState state;
            bool named = r.Name(j, "name", path, true, state.name);
            if (r.Name(j, "clip", path, true, state.clip) && !c->FindClip(state.clip))
                r.Problem(path + "/clip", "unknown clip \"" + state.clip + "\"");
            r.Number(j, "speed", path, false, false, state.speed);
            if (!named) continue;
            if (state.name == ANY_STATE) {
                r.Problem(path + "/name", "\"*\" stands for any state and cannot name one");
                continue;
            }
            if (c->FindState(state.name)) {
                r.Problem(path + "/name", "duplicate state \"" + state.name + "\"");
                continue;
            }
            c->states.push_back(std::move(state));
        }
        if (states->empty()) r.Problem("/states", "a controller needs at least one state");
    }

    if (const Json* triggers = r.List(doc, "triggers", "")) {
        for (size_t i = 0; i < triggers->size(); ++i) {
            const Json& j = (*triggers)[i];
            std::string path = "/triggers/" + std::to_string(i);
            if (!j.is_string()) {
                r.Problem(path, "expected a string, got " + JsonKindName(j));
                continue;
            }
            std::string name = j.get<std::string>();
            if (name.empty())
                r.Problem(path, "must not be empty");
            else if (c->HasTrigger(name))
                r.Problem(path, "duplicate trigger \"" + name + "\"");
            else
                c->triggers.push_back(std::move(name));
        }
    }

    if (const Json* transitions = r.List(doc, "transitions", "")) {
        for (size_t i = 0; i < transitions->size(); ++i) {
            const Json& j = (*transitions)[i];
            std::string path = "/transitions/" + std::to_string(i);
            if (!r.Object(j, path)) continue;
            r.CheckKeys(j, path, {"from", "to", "trigger", "blend"});
            AnimTransition t;
            if (r.Name(j, "from", path, true, t.from) && t.from != ANY_STATE &&
                !c->FindState(t.from))
                r.Problem(path + "/from", "unknown state \"" + t.from + "\"");
            if (r.Name(j, "to", path, true, t.to) && !c->FindState(t.to))
                r.Problem(path + "/to", "unknown state \"" + t.to + "\"");
            if (r.Name(j, "trigger", path, true, t.trigger) && !c->HasTrigger(t.trigger))
                r.Problem(path + "/trigger", "unknown trigger \"" + t.trigger + "\"");
            r.Number(j, "blend", path, false, false, t.blend);
            c->transitions.push_back(std::move(t));
        }
    }

    if (doc.contains("defaultState")) {
        if (r.Name(doc, "defaultState", "", false, c->defaultState) &&
            !c->FindState(c->defaultState))
            r.Problem("/defaultState", "unknown state \"" + c->defaultState + "\"");
    } else if (!c->states.empty()) {
        c->defaultState = c->states.front().name;
    }

    if (problems.Size() != before) return nullptr;
    return c;
}

}  // namespace eng
