/*
 * Turns the JSON text of an animator controller into an object that animators share, and keeps one
 * result per name in each world, failures included. Reading never stops at the first fault:
 * problems pile up in a list, and only at the end does a grown list turn the controller into
 * nothing. Clips are read first, then states, triggers and transitions, because each later part is
 * checked against names that the earlier ones have already added. A load runs either in one call
 * or spread over repeated steps; both drive the same parser and leave their result in the same
 * cache, where the next load by name finds it.
 */
#include <cmath>
#include <map>
#include <set>

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/data/json_reader.hpp"
#include "engine/loop/world.hpp"
#include "engine/resources/content.hpp"

namespace eng {

namespace {

// Reads one controller document, adding a problem for every fault.
class ControllerReader {
public:
    // Only references are kept, so the file name and the problem list must outlive the reader; a
    // temporary string passed here would dangle.
    ControllerReader(const std::string& file, Problems& problems)
        : file_(file), problems_(problems) {}

    void Problem(const std::string& path, const std::string& message) {
        problems_.Add(file_, path, message);
    }

    // `path` is the place of `obj` itself and is empty for the document, so a stray "len" in the
    // first clip is reported at "/clips/0/len" and one at the top at "/len".
    void CheckKeys(const Json& obj, const std::string& path, const std::set<std::string>& known) {
        for (auto& [key, value] : obj.items())
            if (!known.count(key)) Problem(path + "/" + key, "unknown key \"" + key + "\"");
    }

    bool Object(const Json& j, const std::string& path) {
        if (j.is_object()) return true;
        Problem(path, "expected an object, got " + JsonKindName(j));
        return false;
    }

    // An absent list gives null without a problem, so a caller that needs the list must report
    // that itself, as End does for "states". The pointer leads into `obj` and lasts no longer than
    // the document.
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
            // Reported at the owner's path, since there is no value of that name to point to.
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
        // Written only on success. Callers chain on the result, so a name that was itself at fault
        // is not reported a second time as unknown.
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
        // Tested first because NaN compares false with everything: it would pass both tests below
        // and be stored. On any fault `out` keeps the value it came with, which is the default of
        // the struct being filled.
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

// Accepted as the "from" of a transition in place of a state's name. The other side of each
// comparison is a std::string, so the text is compared and not the pointer.
const char* ANY_STATE = "*";

// The controllers of one world, each file read once; a broken file keeps its report.
class AnimatorControllers : public Service {
public:
    explicit AnimatorControllers(World& world) : world_(world) {}

    static std::string File(const std::string& name) { return "anim/" + name + ".json"; }
    // Whether `name` has been loaded, or has failed to load.
    bool Known(const std::string& name) {
        Refresh();
        return loaded_.count(name) || failures_.count(name);
    }

    // Failures are remembered like successes: asking again for a broken controller returns the
    // same report without reading the file again, until the content changes.
    std::shared_ptr<const AnimatorController> Load(const std::string& name, std::string& error) {
        Refresh();
        if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
        if (auto it = failures_.find(name); it != failures_.end()) {
            error = it->second;
            return nullptr;
        }
        auto fail = [&](std::string why) -> std::shared_ptr<const AnimatorController> {
            // Copied to the caller before the text is moved into the map; the other order would
            // hand back a moved-from string.
            error = why;
            failures_[name] = std::move(why);
            return nullptr;
        };
        // An empty name would give "anim/.json", which is why the check below looks at the name as
        // well as the path.
        const std::string rel = File(name);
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
        // When the text does not parse, the controller stays null and Store turns the collected
        // problems into the report.
        if (doc) controller = AnimatorController::Parse(*doc, rel, problems);
        return Store(name, std::move(controller), problems, error);
    }

    // What a load of `name` came to: the controller, or nothing and the file's problems.
    std::shared_ptr<const AnimatorController> Store(const std::string& name,
                                                    std::shared_ptr<AnimatorController> controller,
                                                    const Problems& problems, std::string& error) {
        // A load in steps may arrive here long after the cache was last used. Old entries have to
        // go before the new one is added, or the next refresh would sweep it out with them.
        Refresh();
        if (!controller) {
            std::string report = problems.Report();
            if (!report.empty() && report.back() == '\n') report.pop_back();
            error = report.empty() ? File(name) + ": unreadable" : report;
            failures_[name] = error;
            return nullptr;
        }
        // Parse leaves the name unset, as the document holds none. It is set here, before the
        // controller is shared as const.
        controller->name = name;
        loaded_[name] = controller;
        return controller;
    }

private:
    // Must run before either map is consulted. Clearing gives up only the cache's share of a
    // controller: one still held elsewhere lives on unchanged until its last holder lets go.
    void Refresh() {
        if (!world_.content.Stale(generation_)) return;
        loaded_.clear();
        failures_.clear();
    }

    World& world_;
    std::map<std::string, std::shared_ptr<const AnimatorController>> loaded_;
    std::map<std::string, std::string> failures_;
    uint64_t generation_ = 0;
};

// Parse's work in the order it reports problems: the document's keys, each clip, then
// the states, triggers, transitions and default state.
class ControllerParser {
public:
    // The number of problems at this point is the baseline for End, so problems the caller had
    // already gathered do not reject this controller.
    ControllerParser(const std::string& file, Problems& problems)
        : file_(file), problems_(problems), r_(file, problems), before_(problems.Size()) {}

    // False when the document is not an object.
    bool Begin(const Json& doc) {
        // After false there is no controller object, and neither the clip methods nor End may be
        // called.
        if (!r_.Object(doc, "")) return false;
        r_.CheckKeys(doc, "", {"defaultState", "clips", "states", "triggers", "transitions"});
        c_ = std::make_shared<AnimatorController>();
        return true;
    }
    const Json* Clips(const Json& doc) { return r_.List(doc, "clips", ""); }
    // Item `i` of the list of clips.
    void Clip(const Json& j, size_t i) {
        std::string path = "/clips/" + std::to_string(i);
        if (!r_.Object(j, path)) return;
        r_.CheckKeys(j, path, {"name", "length", "loop", "tracks"});
        AnimClip clip;
        bool named = r_.Name(j, "name", path, true, clip.name);
        r_.Number(j, "length", path, true, true, clip.length);
        r_.Bool(j, "loop", path, clip.loop);
        ParseClipTracks(j, file_, path, clip, problems_);
        // Checked only after the other fields and the tracks, so one pass reports every fault of
        // an unnamed clip too.
        if (!named) return;
        if (c_->FindClip(clip.name)) {
            r_.Problem(path + "/name", "duplicate clip \"" + clip.name + "\"");
            return;
        }
        // A named clip is added even when its length or tracks were at fault. States that play it
        // then find it and add no misleading "unknown clip"; End refuses the controller anyway.
        c_->clips.push_back(std::move(clip));
    }
    // Item `i`'s text, when it is plain and free of faults; false, with nothing added,
    // otherwise: Clip then reads it and reports what is wrong.
    bool PlainClip(std::string_view text) {
        // Read into a local, so the half-read clip that a failed plain read leaves behind never
        // reaches the controller. A duplicate name also returns false, which leaves it to Clip to
        // report it with its index.
        AnimClip clip;
        if (!ReadPlainClip(text, clip) || c_->FindClip(clip.name)) return false;
        c_->clips.push_back(std::move(clip));
        return true;
    }
    // The controller, unless some problem was found.
    std::shared_ptr<AnimatorController> End(const Json& doc);

private:
    const std::string& file_;
    Problems& problems_;
    ControllerReader r_;
    size_t before_;
    std::shared_ptr<AnimatorController> c_;
};

// Call once, after all clips are in. The order inside matters as well: states look up clips, and
// transitions look up both states and triggers.
std::shared_ptr<AnimatorController> ControllerParser::End(const Json& doc) {
    const Json* states = r_.List(doc, "states", "");
    // List is silent about an absent key and reports a wrong type itself, so this adds a problem
    // only when the key is not there at all.
    if (!doc.contains("states")) r_.Problem("", "missing \"states\"");
    if (states) {
        for (size_t i = 0; i < states->size(); ++i) {
            const Json& j = (*states)[i];
            std::string path = "/states/" + std::to_string(i);
            if (!r_.Object(j, path)) continue;
            r_.CheckKeys(j, path, {"name", "clip", "speed"});
            AnimState state;
            bool named = r_.Name(j, "name", path, true, state.name);
            if (r_.Name(j, "clip", path, true, state.clip) && !c_->FindClip(state.clip))
                r_.Problem(path + "/clip", "unknown clip \"" + state.clip + "\"");
            // Optional, and 0 is allowed; when absent, the state keeps its default speed.
            r_.Number(j, "speed", path, false, false, state.speed);
            if (!named) continue;
            if (state.name == ANY_STATE) {
                r_.Problem(path + "/name", "\"*\" stands for any state and cannot name one");
                continue;
            }
            // The first state of a name stays, so transitions that use the name still resolve. A
            // state dropped for a missing name or for "*" is not there to be found.
            if (c_->FindState(state.name)) {
                r_.Problem(path + "/name", "duplicate state \"" + state.name + "\"");
                continue;
            }
            c_->states.push_back(std::move(state));
        }
        // Looks at the document's list and not at the states accepted: a list whose items were all
        // faulty has had its problems reported already.
        if (states->empty()) r_.Problem("/states", "a controller needs at least one state");
    }

    if (const Json* triggers = r_.List(doc, "triggers", "")) {
        for (size_t i = 0; i < triggers->size(); ++i) {
            const Json& j = (*triggers)[i];
            std::string path = "/triggers/" + std::to_string(i);
            if (!j.is_string()) {
                r_.Problem(path, "expected a string, got " + JsonKindName(j));
                continue;
            }
            std::string name = j.get<std::string>();
            if (name.empty())
                r_.Problem(path, "must not be empty");
            else if (c_->HasTrigger(name))
                r_.Problem(path, "duplicate trigger \"" + name + "\"");
            else
                c_->triggers.push_back(std::move(name));
        }
    }

    if (const Json* transitions = r_.List(doc, "transitions", "")) {
        for (size_t i = 0; i < transitions->size(); ++i) {
            const Json& j = (*transitions)[i];
            std::string path = "/transitions/" + std::to_string(i);
            if (!r_.Object(j, path)) continue;
            r_.CheckKeys(j, path, {"from", "to", "trigger", "blend"});
            AnimTransition t;
            if (r_.Name(j, "from", path, true, t.from) && t.from != ANY_STATE &&
                !c_->FindState(t.from))
                r_.Problem(path + "/from", "unknown state \"" + t.from + "\"");
            // "*" needs no case of its own here: no state can bear that name, so it is reported as
            // unknown.
            if (r_.Name(j, "to", path, true, t.to) && !c_->FindState(t.to))
                r_.Problem(path + "/to", "unknown state \"" + t.to + "\"");
            if (r_.Name(j, "trigger", path, true, t.trigger) && !c_->HasTrigger(t.trigger))
                r_.Problem(path + "/trigger", "unknown trigger \"" + t.trigger + "\"");
            r_.Number(j, "blend", path, false, false, t.blend);
            // Added even with faults, which does no harm: each fault has raised the problem count,
            // so the controller is not returned.
            c_->transitions.push_back(std::move(t));
        }
    }

    if (doc.contains("defaultState")) {
        if (r_.Name(doc, "defaultState", "", false, c_->defaultState) &&
            !c_->FindState(c_->defaultState))
            r_.Problem("/defaultState", "unknown state \"" + c_->defaultState + "\"");
    } else if (!c_->states.empty()) {
        // The first state in document order is the default: with "Idle" then "Walk" and no
        // "defaultState", it is "Idle".
        c_->defaultState = c_->states.front().name;
    }

    // Compares counts, so a single problem anywhere since construction, even an unknown key, is
    // enough to refuse the controller.
    if (problems_.Size() != before_) return nullptr;
    return c_;
}

// A controller loaded over several steps, a clip in each: the file is skimmed for where
// its clips lie and the rest of it is read first, then each clip is read and built in a
// step of its own (straight from its text when that is plain, which is most of the load's
// time saved), then the states and transitions. The controller and its problems are
// Parse's. A file of another shape, or one that does not read, is loaded at once as
// before, so that its report is the same.
class ControllerLoad : public AssetLoadSteps {
public:
    // The path is built from the member `name_`, as the parameter has been moved from by then.
    // This relies on `name_` being declared before `rel_`.
    ControllerLoad(World& world, std::string name)
        : world_(world),
          name_(std::move(name)),
          rel_(AnimatorControllers::File(name_)),
          generation_(world.content.Generation()) {}

    // True means finished. A file with three clips takes five calls: one to start, one for each
    // clip and one to end, the fifth returning true; further calls return true and do nothing.
    bool Step() override {
        try {
            switch (phase_) {
                case Phase::Start:
                    return Start();
                case Phase::Clips: {
                    // In range because this phase is entered only with at least one clip and is
                    // left as soon as `next_` reaches the count.
                    const auto [begin, end] = spans_->items[next_];
                    const std::string_view item =
                        std::string_view(text_).substr(begin, end - begin);
                    if (!parser_->PlainClip(item))
                        parser_->Clip(ReadJsonDocument(std::string(item)), next_);
                    if (++next_ == spans_->items.size()) phase_ = Phase::End;
                    return false;
                }
                case Phase::End:
                    return End();
                case Phase::Done:
                    return true;
            }
        } catch (const Json::exception&) {
            // Text that does not read as a whole is reported as a whole.
        }
        return AtOnce();
    }

private:
    enum class Phase { Start, Clips, End, Done };

    AnimatorControllers& Cache() { return world_.Get<AnimatorControllers>(); }

    // Starts over from the file with a problem list of its own, so whatever the steps had gathered
    // so far is dropped and nothing is reported twice.
    bool AtOnce() {
        std::string error;  // reported by the build that names the controller
        Cache().Load(name_, error);
        phase_ = Phase::Done;
        return true;
    }

    bool Start() {
        // A remembered failure counts as known too, so a broken file is not read again here.
        if (Cache().Known(name_)) {
            phase_ = Phase::Done;
            return true;
        }
        std::string refused;
        std::optional<std::string> text;
        if (!name_.empty() && ContentStore::IsSafeRelative(rel_))
            text = world_.content.Read(rel_, refused);
        if (text) spans_ = FindTopLevelList(*text, "clips");
        // Also taken when the name was refused or the file could not be read, so the text is sure
        // to exist below.
        if (!spans_) return AtOnce();
        // The spans are offsets, not views, and so stay valid when the string moves.
        text_ = std::move(*text);
        const auto [begin, end] = spans_->list;
        // The list's span includes its brackets. In {"clips":[{},{}]} it runs from 9 to 16, and
        // the joined text is {"clips":[]}, so the clips' own text is not parsed here.
        rest_ = ReadJsonDocument(text_.substr(0, begin) + "[]" + text_.substr(end));
        parser_.emplace(rel_, problems_);
        if (!parser_->Begin(rest_)) return AtOnce();
        parser_->Clips(rest_);
        // Without clips the clip phase is skipped, as it would index an empty list.
        phase_ = spans_->items.empty() ? Phase::End : Phase::Clips;
        return false;
    }

    bool End() {
        phase_ = Phase::Done;
        // Files changed under the load (a live reload): the build reads them afresh.
        if (world_.content.Generation() != generation_) return true;
        // Not passed on from here: Store keeps the report, and the next Load of this name returns
        // it.
        std::string error;
        Cache().Store(name_, parser_->End(rest_), problems_, error);
        return true;
    }

    World& world_;
    const std::string name_, rel_;
    // Taken at construction, before the text is read, so a change at any point up to End is
    // noticed.
    const uint64_t generation_;
    Phase phase_ = Phase::Start;
    std::string text_;
    std::optional<JsonListSpans> spans_;
    Json rest_;  // the document with an empty list of clips
    // The parser holds references to this list and to `rel_`. Both are declared before it and so
    // are destroyed after it.
    Problems problems_;
    std::optional<ControllerParser> parser_;
    size_t next_ = 0;
};

}  // namespace

// The pointer leads into the vector and is void once `states` grows; the parser uses it only as a
// yes or no. Names are matched exactly, and null means there is none.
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

// The steps keep a reference to the world, which must outlive them. They hand back no controller:
// once done, the result or its report is in the world's cache for LoadAsset.
std::unique_ptr<AssetLoadSteps> AnimatorController::LoadAssetInSteps(World& world,
                                                                     const std::string& name) {
    return std::make_unique<ControllerLoad>(world, name);
}

std::shared_ptr<AnimatorController> AnimatorController::Parse(const Json& doc,
                                                              const std::string& file,
                                                              Problems& problems) {
    ControllerParser parser(file, problems);
    if (!parser.Begin(doc)) return nullptr;
    // A document without "clips" gets past this point but still fails in End: at least one state
    // is required, each must name a clip, and no clip would be found.
    if (const Json* clips = parser.Clips(doc))
        for (size_t i = 0; i < clips->size(); ++i) parser.Clip((*clips)[i], i);
    return parser.End(doc);
}

}  // namespace eng
