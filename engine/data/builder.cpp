/*
 * Builds scenes and prefabs from JSON into a BuildResult, which owns the objects and collects the
 * problems found on the way. A SceneBuild goes through its phases in resumable steps: it reads and
 * checks the document, then for each root object fetches the assets ahead and lets Builder make
 * the object tree, and last resolves references between objects. Prefab instances come from
 * PrefabCache and are built in a nested context with its own ids, but share the outer build's
 * result, problem list and object limit. A clean prefab build leaves behind a PrefabPlan, which
 * later builds follow without checking keys and looking up types again. Nothing enters the world
 * here except through InstantiatePrefab, which commits its result.
 */
#include "engine/data/builder.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "engine/data/fetch_ahead.hpp"
#include "engine/data/json_reader.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"

namespace eng {

namespace {
// "[json.exception.parse_error.101] parse error at line 1 ..." -> "parse error at line 1 ..."
std::string WithoutPrefix(std::string what) {
    // Both tests must hold: the text starts with the library's tag and a "] " closes it. Otherwise
    // the message comes back unchanged, so a "] " inside an ordinary message cuts nothing off.
    if (auto close = what.find("] ");
        what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
        what = what.substr(close + 2);
    return what;
}
}  // namespace

std::optional<Json> ParseJson(const std::string& text, const std::string& file,
                              Problems& problems) {
    // Each way out with nullopt adds one problem first; PrefabCache::Load relies on this when it
    // takes the front of the list. The parse_error handler has to stand before the one for
    // Json::exception, its base class, which would otherwise catch syntax errors too.
    try {
        return ReadJsonDocument(text);
    } catch (const Json::parse_error& e) {
        problems.Add(file, "", "JSON syntax error: " + WithoutPrefix(e.what()));
        return std::nullopt;
    } catch (const Json::exception& e) {
        // Numbers too large for a double ([1e400]) and the like.
        problems.Add(file, "", "JSON number out of range: " + WithoutPrefix(e.what()));
        return std::nullopt;
    }
}

// The built form of a prefab: every value to read, with the JSON it is read from and the
// path problems name, in the order a build from the JSON meets them.
struct PrefabPlan {
    struct Value {
        // Borrowed from the JSON in PrefabAsset::root, not copied: that JSON must stay alive and
        // unchanged for as long as a plan points into it.
        const Json* json = nullptr;
        std::string path;
    };
    struct Field {
        const FieldInfo* info;
        Value value;
    };
    struct Part {  // one component
        const ClassInfo* info;
        std::vector<Field> fields;
    };
    // One object of the prefab. When `instance` is set, the node holds just that and its path, and
    // the members below stay empty.
    struct Node {
        std::string path;
        const Json* instance = nullptr;  // a prefab placed inside the prefab: built from its JSON
        std::optional<Value> name, tag, active, id;
        std::vector<std::pair<std::string, Value>> transform;  // position, rotation, scale
        std::vector<Part> parts;
        std::vector<Node> children;
    };
    Node root;
};

namespace {

// Makes the objects of one build. A single Builder serves the file and the prefabs nested in it,
// so that `out_.objects` counts them together and `full_` stops them together. What differs from
// file to file (ids, file name, prefab depth) travels in the BuildContext instead.
class Builder {
public:
    Builder(World& world, BuildResult& out) : world_(world), out_(out) {}
    bool Full() const { return full_; }

    // Builds one object with its components and children, depth first. Null means that the object
    // itself could not be made (not an object, no room, a prefab that failed); a fault in a key, a
    // component or a child is reported and the rest is still built, so one pass can report many
    // problems.
    SceneObject* Object(const Json& j, const std::string& path, SceneObject* parent,
                        BuildContext& ctx) {
        if (!j.is_object()) {
            ctx.Expected(path, "an object", j);
            return nullptr;
        }
        if (!Room(path, parent, ctx)) return nullptr;
        if (j.contains("prefab")) return PrefabInstance(j, path, parent, ctx);
        static const std::set<std::string> keys = {"name",      "id",         "tag",     "active",
                                                   "transform", "components", "children"};
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) ctx.Problem(path + "/" + k, "unknown key \"" + k + "\"");

        auto owned = std::make_unique<SceneObject>(&world_, "Object");
        SceneObject* o = owned.get();
        // The result owns the object from here on, before its children are built: Room counts it
        // at once, and `o` stays valid while the list grows because just the owning pointers move.
        out_.objects.push_back(std::move(owned));
        // The link to the parent has to exist before the children are built, because Room finds
        // the depth by walking up the Parent() chain.
        if (parent) o->GetTransform().SetParent(&parent->GetTransform(), false);
        Common(j, path, o, ctx);
        if (auto it = j.find("components"); it != j.end())
            Components(*it, path + "/components", o, ctx);
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) {
                ctx.Expected(path + "/children", "a list", *it);
            } else {
                Children(*it, path, o, ctx);
            }
        }
        return o;
    }

    void Children(const Json& list, const std::string& path, SceneObject* parent,
                  BuildContext& ctx) {
        // A child that fails does not stop its siblings, but reaching the object limit does.
        for (size_t i = 0; i < list.size() && !full_; ++i)
            Object(list[i], path + "/children/" + std::to_string(i), parent, ctx);
    }

    // Whether one more object fits under `parent`; reports the limit it would pass (the
    // object count once per build, the depth once per place).
    bool Room(const std::string& path, SceneObject* parent, BuildContext& ctx) {
        // The limit was reported when `full_` was set, so later calls refuse without adding the
        // same problem again.
        if (full_) return false;
        if (out_.objects.size() >= MAX_OBJECTS_PER_BUILD) {
            full_ = true;
            ctx.Problem(path, "more than " + std::to_string(MAX_OBJECTS_PER_BUILD) +
                                  " objects (prefabs included); the rest is left out");
            return false;
        }
        int depth = 0;
        // Counts the ancestors, across prefab borders too, since a prefab's root is built with its
        // real parent. With a limit of 3, objects with 0, 1 and 2 ancestors pass and one with 3 is
        // refused.
        for (const Transform* t = parent ? &parent->GetTransform() : nullptr; t; t = t->Parent())
            ++depth;
        if (depth >= MAX_OBJECT_DEPTH) {
            ctx.Problem(path, "objects nested more than " + std::to_string(MAX_OBJECT_DEPTH) +
                                  " deep (prefabs included)");
            return false;
        }
        return true;
    }

    // name, id, tag, active, transform
    void Common(const Json& j, const std::string& path, SceneObject* o, BuildContext& ctx) {
        // The values are applied in this fixed order, whatever the order in the file, and FromPlan
        // repeats it. For a prefab instance this runs after the prefab's own values, so those of
        // the instance win, and its id is entered in the ids of the file that places it.
        if (auto it = j.find("name"); it != j.end()) Name(*it, path + "/name", o, ctx);
        if (auto it = j.find("tag"); it != j.end()) Tag(*it, path + "/tag", o, ctx);
        if (auto it = j.find("active"); it != j.end()) Active(*it, path + "/active", o, ctx);
        if (auto it = j.find("transform"); it != j.end())
            TransformValues(*it, path + "/transform", o->GetTransform(), ctx);
        if (auto it = j.find("id"); it != j.end()) Id(*it, path + "/id", o, ctx);
    }

    static void Name(const Json& v, const std::string& path, SceneObject* o, BuildContext& ctx) {
        // Starts from the present value, so if the codec reports a problem and leaves the variable
        // alone, the object keeps the name it had. Tag, Active and the transform values work the
        // same way.
        std::string name = o->Name();
        Codec<std::string>::Read(v, name, ctx, path);
        o->SetName(name);
    }
    static void Tag(const Json& v, const std::string& path, SceneObject* o, BuildContext& ctx) {
        std::string tag = o->Tag();
        Codec<std::string>::Read(v, tag, ctx, path);
        o->SetTag(tag);
    }
    static void Active(const Json& v, const std::string& path, SceneObject* o, BuildContext& ctx) {
        bool active = o->ActiveSelf();
        Codec<bool>::Read(v, active, ctx, path);
        o->SetActive(active);
    }
    static void Id(const Json& v, const std::string& path, SceneObject* o, BuildContext& ctx) {
        if (!v.is_string() || v.get<std::string>().empty()) {
            ctx.Expected(path, "a non-empty string", v);
            return;
        }
        std::string id = v.get<std::string>();
        // Taking id[0] is fine because an empty string was refused above. For example "door" is
        // accepted, while "a/door" and "#door" are reported. On a duplicate, emplace changes
        // nothing, so the first object keeps the id.
        if (id.find('/') != std::string::npos || id[0] == '#')
            ctx.Problem(path, "an id may not contain \"/\" or start with \"#\"");
        else if (!ctx.ids.emplace(id, o).second)
            ctx.Problem(path, "id \"" + id + "\" is used twice in this file");
    }

    void TransformValues(const Json& j, const std::string& path, Transform& t, BuildContext& ctx) {
        if (!j.is_object()) {
            ctx.Expected(path, "an object", j);
            return;
        }
        // Just the keys present are set; an instance that gives a position alone keeps the
        // prefab's rotation and scale.
        for (auto& [k, v] : j.items()) TransformValue(k, v, path + "/" + k, t, ctx);
    }

    static void TransformValue(const std::string& k, const Json& v, const std::string& path,
                               Transform& t, BuildContext& ctx) {
        if (k == "position") {
            glm::vec3 p = t.LocalPosition();
            Codec<glm::vec3>::Read(v, p, ctx, path);
            t.SetLocalPosition(p);
        } else if (k == "rotation") {
            glm::quat q = t.LocalRotation();
            Codec<glm::quat>::Read(v, q, ctx, path);
            t.SetLocalRotation(q);
        } else if (k == "scale") {
            glm::vec3 sc = t.LocalScale();
            Codec<glm::vec3>::Read(v, sc, ctx, path);
            t.SetLocalScale(sc);
        } else {
            ctx.Problem(path, "unknown key \"" + k + "\" (position, rotation, scale)");
        }
    }

    void Components(const Json& j, const std::string& path, SceneObject* o, BuildContext& ctx) {
        if (!j.is_object()) {
            ctx.Expected(path, "an object of component types", j);
            return;
        }
        for (auto& [type, fields] : j.items()) {
            const ClassInfo* info = TypeRegistry::Global().Find(type);
            std::string cpath = path + "/" + type;
            // A registered class that cannot be created as a component is treated like an unknown
            // name. The other components of the object are still added.
            if (!info || !info->createComponent) {
                ctx.Problem(cpath, "unknown component type \"" + type + "\"");
                continue;
            }
            Component* c = o->AddComponent(info->createComponent(), info->hooks);
            // The field readers work on an untyped pointer, so `self` has to come from the
            // componentSelf of the same ClassInfo whose fields are read.
            Fields(*info, info->componentSelf(c), fields, cpath, ctx);
        }
    }

    static void Fields(const ClassInfo& info, void* self, const Json& j, const std::string& path,
                       BuildContext& ctx) {
        if (!j.is_object()) {
            ctx.Expected(path, "an object of fields", j);
            return;
        }
        // Fields the JSON does not name are not touched: a new component keeps its defaults, and
        // an overridden one keeps what the prefab gave it. This is why Overrides can share this
        // method.
        for (auto& [key, value] : j.items()) {
            const FieldInfo* f = info.FindField(key);
            if (!f) {
                ctx.Problem(path + "/" + key, "unknown field \"" + key + "\" of " + info.name);
                continue;
            }
            f->read(self, value, ctx, path + "/" + key);
        }
    }

    // Field values for components that already exist (prefab overrides).
    void Overrides(const Json& j, const std::string& path, SceneObject* o, BuildContext& ctx) {
        if (!j.is_object()) {
            ctx.Expected(path, "an object of component types", j);
            return;
        }
        for (auto& [type, fields] : j.items()) {
            const ClassInfo* info = TypeRegistry::Global().Find(type);
            std::string cpath = path + "/" + type;
            Component* target = nullptr;
            // Compares the exact dynamic type, so a component of a derived class does not match
            // its base's name. There is no break: if several components had the type, the last
            // would be taken.
            if (info)
                for (auto& c : o->Components())
                    if (std::type_index(typeid(*c)) == info->type) target = c.get();
            if (!info || !info->createComponent) {
                ctx.Problem(cpath, "unknown component type \"" + type + "\"");
                continue;
            }
            if (!target) {
                // An override may also add a component the prefab does not have.
                target = o->AddComponent(info->createComponent(), info->hooks);
            }
            Fields(*info, info->componentSelf(target), fields, cpath, ctx);
        }
    }

    // Builds the prefab first and then lays the instance's settings over it: common values,
    // component overrides, extra children, child overrides. The settings are read with the
    // caller's `ctx`, so their problems and ids belong to the file that places the prefab, not to
    // the prefab.
    SceneObject* PrefabInstance(const Json& j, const std::string& path, SceneObject* parent,
                                BuildContext& ctx) {
        static const std::set<std::string> keys = {"prefab",   "name",           "id",
                                                   "tag",      "active",         "transform",
                                                   "override", "childOverrides", "children"};
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) ctx.Problem(path + "/" + k, "unknown key \"" + k + "\"");
        const Json& nameJ = j["prefab"];
        if (!nameJ.is_string()) {
            ctx.Expected(path + "/prefab", "a prefab name", nameJ);
            return nullptr;
        }
        // Ends a prefab that includes itself. The limits in Room are not enough for this: when a
        // prefab's root is itself an instance, going one prefab deeper creates no object, so
        // neither the object count nor the nesting depth would grow.
        if (ctx.depth >= MAX_PREFAB_DEPTH) {
            ctx.Problem(path + "/prefab",
                        "prefabs nested too deep (does a prefab include itself?)");
            return nullptr;
        }
        std::string error;
        // The shared pointer has to be held through the build. Loading a nested prefab may find
        // the content stale and clear the cache, and the JSON being read here must outlive that.
        auto asset = world_.Get<PrefabCache>().Load(nameJ.get<std::string>(), error);
        if (!asset) {
            ctx.Problem(path + "/prefab", error);
            return nullptr;
        }
        SceneObject* root = PrefabRoot(*asset, parent, ctx.depth + 1);
        if (!root) return nullptr;
        Common(j, path, root, ctx);
        if (auto it = j.find("override"); it != j.end())
            Overrides(*it, path + "/override", root, ctx);
        // Extra children placed under the instance by the scene (a health bar over a character).
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) {
                ctx.Expected(path + "/children", "a list", *it);
            } else {
                Children(*it, path, root, ctx);
            }
        }
        // Comes after the extra children are in place, so the lookup by path runs on the finished
        // tree of this instance. A path that is not found is reported and the remaining patches
        // still apply.
        if (auto it = j.find("childOverrides"); it != j.end()) {
            if (!it->is_object()) {
                ctx.Expected(path + "/childOverrides", "an object of child paths", *it);
            } else {
                for (auto& [childPath, patch] : it->items()) {
                    std::string cpath = path + "/childOverrides/" + childPath;
                    Transform* t = root->GetTransform().Find(childPath);
                    if (!t) {
                        ctx.Problem(cpath, "prefab \"" + asset->name + "\" has no child \"" +
                                               childPath + "\"");
                        continue;
                    }
                    if (!patch.is_object()) {
                        ctx.Expected(cpath, "an object", patch);
                        continue;
                    }
                    for (auto& [k, v] : patch.items()) {
                        if (k == "active") {
                            bool a = t->Object().ActiveSelf();
                            Codec<bool>::Read(v, a, ctx, cpath + "/active");
                            t->Object().SetActive(a);
                        } else if (k == "transform") {
                            TransformValues(v, cpath + "/transform", *t, ctx);
                        } else if (k == "override") {
                            Overrides(v, cpath + "/override", &t->Object(), ctx);
                        } else if (k == "name") {
                            std::string n = t->Object().Name();
                            Codec<std::string>::Read(v, n, ctx, cpath + "/name");
                            t->Object().SetName(n);
                        } else {
                            ctx.Problem(
                                cpath + "/" + k,
                                "unknown key \"" + k + "\" (active, transform, override, name)");
                        }
                    }
                }
            }
        }
        return root;
    }

    // Builds a prefab's own objects in a scope of its own: its ids and references are
    // its own business.
    // The first clean build from the JSON leaves the prefab its built form.
    SceneObject* PrefabRoot(const PrefabAsset& asset, SceneObject* parent, int depth) {
        BuildContext inner;
        inner.world = &world_;
        inner.file = asset.file;
        inner.problems = &out_.problems;
        inner.depth = depth;
        // A copy of the pointer keeps the plan alive while it is walked, and fixes for the whole
        // call whether this build came from the plan or from the JSON.
        const std::shared_ptr<const PrefabPlan> plan = asset.plan;
        // The problem list is shared with the outer build, so what counts is whether it grew
        // during this prefab, not whether it is empty. Faults elsewhere in the scene do not keep a
        // good prefab from getting its plan.
        const size_t problemsBefore = out_.problems.Size();
        SceneObject* root =
            plan ? FromPlan(plan->root, parent, inner) : Object(asset.root, "", parent, inner);
        // Runs before the problem count is compared, so that a problem added while resolving
        // references also prevents the plan.
        inner.ResolveFixups();
        if (!plan && root && !full_ && out_.problems.Size() == problemsBefore)
            asset.plan = std::make_shared<const PrefabPlan>(PrefabPlan{Plan(asset.root, "")});
        return root;
    }

    // What Object() does, from the built form.
    SceneObject* FromPlan(const PrefabPlan::Node& n, SceneObject* parent, BuildContext& ctx) {
        // A nested instance goes back through its JSON, where PrefabInstance loads the inner
        // prefab, which may have a plan of its own.
        if (n.instance) return Object(*n.instance, n.path, parent, ctx);
        // Still needed although the prefab once built cleanly: whether there is room depends on
        // where this instance is placed and on how much the build already holds.
        if (!Room(n.path, parent, ctx)) return nullptr;
        auto owned = std::make_unique<SceneObject>(&world_, "Object");
        SceneObject* o = owned.get();
        out_.objects.push_back(std::move(owned));
        if (parent) o->GetTransform().SetParent(&parent->GetTransform(), false);
        if (n.name) Name(*n.name->json, n.name->path, o, ctx);
        if (n.tag) Tag(*n.tag->json, n.tag->path, o, ctx);
        if (n.active) Active(*n.active->json, n.active->path, o, ctx);
        for (const auto& [key, v] : n.transform)
            TransformValue(key, *v.json, v.path, o->GetTransform(), ctx);
        if (n.id) Id(*n.id->json, n.id->path, o, ctx);
        for (const PrefabPlan::Part& part : n.parts) {
            Component* c = o->AddComponent(part.info->createComponent(), part.info->hooks);
            void* self = part.info->componentSelf(c);
            for (const PrefabPlan::Field& f : part.fields)
                f.info->read(self, *f.value.json, ctx, f.value.path);
        }
        for (const PrefabPlan::Node& child : n.children) {
            if (full_) break;
            FromPlan(child, o, ctx);
        }
        return o;
    }

    // The built form of an object that has just been built from `j` without a problem, so
    // that every key, type and field in it is known to be right.
    static PrefabPlan::Node Plan(const Json& j, const std::string& path) {
        PrefabPlan::Node n;
        n.path = path;
        if (j.contains("prefab")) {
            // The instance is kept whole and not looked into, because its contents come from
            // another prefab with its own asset and plan.
            n.instance = &j;
            return n;
        }
        auto value = [&](const char* key) -> std::optional<PrefabPlan::Value> {
            auto it = j.find(key);
            if (it == j.end()) return std::nullopt;
            // The address is that of the element inside the document, not of the iterator, so it
            // outlasts this lambda. For an object at "/children/0" the key "name" gives the path
            // "/children/0/name".
            return PrefabPlan::Value{&*it, path + "/" + key};
        };
        n.name = value("name");
        n.tag = value("tag");
        n.active = value("active");
        n.id = value("id");
        if (auto it = j.find("transform"); it != j.end())
            for (auto& [k, v] : it->items())
                n.transform.emplace_back(k, PrefabPlan::Value{&v, path + "/transform/" + k});
        if (auto it = j.find("components"); it != j.end()) {
            for (auto& [type, fields] : it->items()) {
                // The results of Find and FindField are used without a null check; this holds
                // because a plan is made just after a build in which the same names were found.
                PrefabPlan::Part part{TypeRegistry::Global().Find(type), {}};
                for (auto& [key, v] : fields.items())
                    part.fields.push_back({part.info->FindField(key),
                                           {&v, path + "/components/" + type + "/" + key}});
                n.parts.push_back(std::move(part));
            }
        }
        if (auto it = j.find("children"); it != j.end())
            for (size_t i = 0; i < it->size(); ++i)
                n.children.push_back(Plan((*it)[i], path + "/children/" + std::to_string(i)));
        return n;
    }

private:
    World& world_;
    BuildResult& out_;
    bool full_ = false;  // the object limit is reached: nothing more is built
};

}  // namespace

std::string BuildResult::PathOf(const SceneObject& o) const {
    std::vector<size_t> chain;
    const Transform* t = &o.GetTransform();
    // Climbs to the root, noting each position among the siblings from the inside out, and the
    // path is then written in reverse. For child 3 of child 0 of root 2 the chain is 3, 0 and the
    // path "/objects/2/children/0/children/3". A root that is not in `roots` shows as "?".
    for (; t->Parent(); t = t->Parent()) {
        const auto& siblings = t->Parent()->Children();
        chain.push_back(
            static_cast<size_t>(std::find(siblings.begin(), siblings.end(), t) - siblings.begin()));
    }
    auto root = std::find(roots.begin(), roots.end(), &t->Object());
    std::string path = "/objects/" + (root == roots.end() ? std::string("?")
                                                          : std::to_string(root - roots.begin()));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += "/children/" + std::to_string(*it);
    return path;
}

// The build between two steps. `ctx` points at `out.problems` and `builder` refers to `out`, so
// the State must stay at one address; SceneBuild keeps it on the heap for that.
struct SceneBuild::State {
    enum class Phase { Read, Begin, Objects, Done };
    World& world;
    std::string relPath;
    std::optional<Json> owned;  // the parsed file
    // Points into `owned` when the file was read here, or at the caller's document when one was
    // passed in.
    const Json* doc = nullptr;
    BuildResult out;
    BuildContext ctx;
    std::optional<Builder> builder;
    Phase phase = Phase::Read;
    size_t next = 0;               // the next root object
    // Starts at a value no index has, so the first object is queued. Afterwards it keeps a step
    // that resumes in the middle of the loads from queuing them a second time.
    size_t fetchedFor = SIZE_MAX;  // the root object whose loads were last queued
    FetchAhead fetch;

    State(World& w, std::string path) : world(w), relPath(std::move(path)), fetch(w) {
        out.file = relPath;
        ctx.world = &world;
        ctx.file = relPath;
        ctx.problems = &out.problems;
    }

    // False when the file cannot be read or parsed, with the problem.
    bool Read() {
        std::string full, refused;
        auto text = world.content.Read(relPath, refused, &full);
        if (!text) {
            // The reason the content store gave comes first; without one, the path itself decides
            // between a missing file and a path that is not allowed.
            out.problems.Add(relPath, "",
                             !refused.empty()                        ? refused
                             : ContentStore::IsSafeRelative(relPath) ? "file not found"
                                                                     : "not a content path");
            return false;
        }
        owned = ParseJson(*text, relPath, out.problems);
        doc = owned ? &*owned : nullptr;
        return doc != nullptr;
    }

    // False when the document is not a scene.
    bool Begin() {
        if (!doc->is_object()) {
            ctx.Expected("", "a scene object {\"objects\": [...]}", *doc);
            return false;
        }
        for (auto& [k, v] : doc->items())
            if (k != "objects" && k != "comment") ctx.Problem("/" + k, "unknown key \"" + k + "\"");
        auto it = doc->find("objects");
        if (it == doc->end() || !it->is_array()) {
            ctx.Problem("/objects", "a scene needs a list \"objects\"");
            return false;
        }
        // The builder exists from here on, and the Objects phase uses it unchecked, so that phase
        // may be entered only when this returns true.
        builder.emplace(world, out);
        return true;
    }

    // Runs until the build is done (true) or `more` returns false after a piece of work (false);
    // the next call carries on at the same place. `more` is asked after a piece, not before, so
    // each call makes progress. Once Done, a further call returns true and does nothing.
    bool Step(const std::function<bool()>& more) {
        if (phase == Phase::Read) {
            if (!Read()) {
                phase = Phase::Done;
                return true;
            }
            phase = Phase::Begin;
            if (!more()) return false;
        }
        if (phase == Phase::Begin) phase = Begin() ? Phase::Objects : Phase::Done;
        if (phase == Phase::Objects) {
            const Json& objects = (*doc)["objects"];
            while (next < objects.size() && !builder->Full()) {
                // What a root object loads (its prefabs, a figure's animations, a level's
                // sounds) is loaded in steps before the one that builds it.
                if (fetchedFor != next) {
                    fetchedFor = next;
                    fetch.Queue(objects[next]);
                }
                // When a pause falls here, `next` has not moved, so the next call finishes these
                // loads and then builds the same object.
                while (fetch.Step())
                    if (!more()) return false;
                SceneObject* o = builder->Object(objects[next], "/objects/" + std::to_string(next),
                                                 nullptr, ctx);
                // Moved on before the possible return below, so a resumed build does not make this
                // object twice. A root that failed leaves no entry in `roots`.
                ++next;
                if (o) out.roots.push_back(o);
                if (next < objects.size() && !more()) return false;
            }
            // Waits for the last root object, since an id is known only once its object is built
            // and a reference may name one further down the file.
            ctx.ResolveFixups();
            phase = Phase::Done;
        }
        return true;
    }
};

SceneBuild::SceneBuild(World& world, std::string relPath)
    : state_(std::make_unique<State>(world, std::move(relPath))) {}

SceneBuild::SceneBuild(World& world, const Json& doc, std::string file)
    : state_(std::make_unique<State>(world, std::move(file))) {
    // The document is borrowed, not copied, and must outlive the build. There is nothing to read,
    // so the first step starts at Begin.
    state_->doc = &doc;
    state_->phase = State::Phase::Begin;
}

// Defined here because unique_ptr needs the complete State to delete it.
SceneBuild::~SceneBuild() = default;

bool SceneBuild::Step(const std::function<bool()>& more) { return state_->Step(more); }

// Moves the result out, so it is for one call, after Step has returned true.
BuildResult SceneBuild::Take() { return std::move(state_->out); }

namespace {
BuildResult BuildAtOnce(SceneBuild& build) {
    // With a `more` that always agrees no step pauses, so the first call already runs to the end.
    while (!build.Step([] { return true; })) {
    }
    return build.Take();
}
}  // namespace

BuildResult BuildSceneDocument(World& world, const Json& doc, const std::string& file) {
    SceneBuild build(world, doc, file);
    return BuildAtOnce(build);
}

BuildResult BuildSceneFile(World& world, const std::string& relPath) {
    SceneBuild build(world, relPath);
    return BuildAtOnce(build);
}

BuildResult BuildPrefab(World& world, const PrefabAsset& prefab) {
    BuildResult out;
    out.file = prefab.file;
    Builder b(world, out);
    // Starts at depth 1, the same as a prefab placed directly by a file at depth 0. A root may
    // come back along with problems, so callers have to check Ok() as well as `roots`.
    SceneObject* root = b.PrefabRoot(prefab, nullptr, 1);
    if (root) out.roots.push_back(root);
    return out;
}

// --- prefabs -----------------------------------------------------------------------------

std::shared_ptr<const PrefabAsset> PrefabCache::Load(const std::string& name, std::string& error) {
    // Failures are forgotten together with the assets, so a prefab that was missing or broken is
    // tried again once the content has changed. Assets already handed out live on through their
    // shared pointers.
    if (world_.content.Stale(generation_)) {
        cache_.clear();
        failures_.clear();
    }
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    if (auto it = failures_.find(name); it != failures_.end()) {
        error = it->second;
        return nullptr;
    }
    std::string rel = "prefabs/" + name + ".json";
    // Remembers the reason under the name, so asking again for a bad prefab gives the same error
    // without reading the file again.
    auto fail = [&](std::string why) -> std::shared_ptr<const PrefabAsset> {
        error = std::move(why);
        failures_[name] = error;
        return nullptr;
    };
    if (!ContentStore::IsSafeRelative(rel)) return fail("\"" + name + "\" is not a prefab name");
    std::string full, refused;
    auto text = world_.content.Read(rel, refused, &full);
    if (!text) return fail(refused.empty() ? "no prefab named \"" + name + "\"" : refused);
    Problems problems;
    auto doc = ParseJson(*text, rel, problems);
    if (!doc) return fail(problems.List().front().ToString());
    if (!doc->is_object() || doc->contains("objects"))
        return fail("prefab \"" + name + "\" must hold one object, not a scene");
    auto asset = std::make_shared<PrefabAsset>();
    asset->name = name;
    asset->file = rel;
    asset->root = std::move(*doc);
    // Notes the component types named on the root object itself. Unknown names are passed over
    // here, because building the prefab reports them with their path.
    if (auto it = asset->root.find("components"); it != asset->root.end() && it->is_object())
        for (auto& [type, v] : it->items())
            if (const ClassInfo* info = TypeRegistry::Global().Find(type))
                asset->rootTypes.push_back(info);
    cache_[name] = asset;
    return asset;
}

SceneObject* InstantiatePrefab(World& world, const PrefabAsset& prefab, const Placement& where) {
    BuildResult built = BuildPrefab(world, prefab);
    // One problem is enough to refuse the whole prefab: the objects built so far go away with
    // `built`, and the world has not seen them.
    if (!built.Ok() || built.roots.empty()) {
        Log::Error("cannot instantiate prefab \"" + prefab.name + "\":\n" +
                   built.problems.Report());
        return nullptr;
    }
    SceneObject* root = built.roots.front();
    Transform& t = root->GetTransform();
    // The parent comes first because SetPosition and SetRotation, unlike the local setters used
    // for JSON values, depend on it. An optional part of `where` that is not set leaves what the
    // prefab gave.
    if (where.parent) t.SetParent(where.parent, false);
    if (where.position) t.SetPosition(*where.position);
    if (where.rotation) t.SetRotation(*where.rotation);
    // The root is placed before this hands the objects over, and `root` was taken out earlier
    // because `built` is moved from here.
    world.Commit(std::move(built), nullptr, nullptr);
    return root;
}

}  // namespace eng
