/*
 * Walks a scene's JSON and loads what it names, one piece for each call to Step. Queue puts the
 * root in a deque; Step takes the task at the front, expands it through Expand and Components, and
 * puts what comes of it back at the front, so the walk goes depth first. Two sets that last for
 * the whole walk keep repeated names from being fetched or expanded again. Wrong kinds of value
 * are skipped and load errors dropped.
 */
#include "engine/data/fetch_ahead.hpp"

#include <iterator>

#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/loop/world.hpp"

namespace eng {

void FetchAhead::Queue(const Json& root) {
    Task t;
    t.kind = Task::Kind::Object;
    t.json = &root;
    tasks_.push_back(std::move(t));
}

// The assets the fields of a "components" (or "override") object name.
void FetchAhead::Components(const Json& j, std::vector<Task>& out) {
    if (!j.is_object()) return;
    std::vector<AssetFetch> fetches;
    for (auto& [type, fields] : j.items()) {
        const ClassInfo* info = TypeRegistry::Global().Find(type);
        if (!info || !info->createComponent || !fields.is_object()) continue;
        // Goes by the members of the JSON and not by the class's list of fields, which is what
        // gives file order.
        for (auto& [key, value] : fields.items())
            if (const FieldInfo* f = info->FindField(key); f && f->fetches)
                f->fetches(value, fetches);
    }
    for (AssetFetch& f : fetches) {
        Task t;
        t.kind = Task::Kind::Asset;
        t.fetch = std::move(f);
        out.push_back(std::move(t));
    }
}

// What comes of one task, in the order the build meets it. The walk stops where the
// build would stop adding objects.
void FetchAhead::Expand(Task& t, std::vector<Task>& out) {
    const Json& j = *t.json;
    if (!j.is_object() || t.objectDepth >= MAX_OBJECT_DEPTH) return;
    auto child = [&](Task::Kind kind, const Json& json, int objectDepth) {
        Task c;
        c.kind = kind;
        c.json = &json;
        // The child's `json` points into the same document, so it must share the owner or the
        // pointer could dangle once the prefab is released. For the scene's own objects the owner
        // is null.
        c.owner = t.owner;
        c.objectDepth = objectDepth;
        c.prefabDepth = t.prefabDepth;
        out.push_back(std::move(c));
    };
    auto children = [&] {
        if (auto it = j.find("children"); it != j.end() && it->is_array())
            for (const Json& c : *it) child(Task::Kind::Object, c, t.objectDepth + 1);
    };
    if (t.kind == Task::Kind::InstanceRest) {
        if (auto it = j.find("override"); it != j.end()) Components(*it, out);
        children();
        if (auto it = j.find("childOverrides"); it != j.end() && it->is_object())
            for (auto& [path, patch] : it->items())
                if (auto o = patch.is_object() ? patch.find("override") : patch.end();
                    o != patch.end())
                    Components(*o, out);
        return;
    }
    if (auto it = j.find("prefab"); it != j.end()) {
        if (!it->is_string() || t.prefabDepth >= MAX_PREFAB_DEPTH) return;
        Task p;
        p.kind = Task::Kind::Prefab;
        p.prefab = it->get<std::string>();
        p.objectDepth = t.objectDepth;
        p.prefabDepth = t.prefabDepth + 1;
        // Goes in before InstanceRest, so the whole prefab is walked before the overrides. Both
        // tasks keep this object's depth, as the prefab's root stands in for the instance and is
        // not a level below it.
        out.push_back(std::move(p));
        child(Task::Kind::InstanceRest, j, t.objectDepth);
        return;
    }
    if (auto it = j.find("components"); it != j.end()) Components(*it, out);
    children();
}

bool FetchAhead::Step() {
    while (!tasks_.empty()) {
        Task t = std::move(tasks_.front());
        tasks_.pop_front();
        std::vector<Task> next;
        bool work = false;
        switch (t.kind) {
            case Task::Kind::Object:
            case Task::Kind::InstanceRest:
                Expand(t, next);
                break;
            case Task::Kind::Prefab: {
                // A repeated key leaves `work` false, so the loop carries on to another task
                // within the same step.
                work = fetched_.insert(PrefabFetchKey(t.prefab)).second;
                std::string error;  // reported by the build
                auto asset = world_.Get<PrefabCache>().Load(t.prefab, error);
                if (asset && walked_.insert(t.prefab).second) {
                    Task c;
                    c.kind = Task::Kind::Object;
                    c.json = &asset->root;
                    c.owner = asset;
                    c.objectDepth = t.objectDepth;
                    c.prefabDepth = t.prefabDepth;
                    next.push_back(std::move(c));
                }
                break;
            }
            case Task::Kind::Asset:
                // Steps that are already set mean the load was begun in an earlier call. Its key
                // is in fetched_ by then, so testing it again would drop the asset half loaded.
                if (!t.steps) {
                    if (!fetched_.insert(t.fetch.key).second) break;
                    t.steps = t.fetch.begin(world_);
                }
                work = true;
                if (!t.steps->Step()) next.push_back(std::move(t));
                break;
        }
        // Inserted in front as a block to keep the order: if A gives A1 and A2 while B waits, the
        // queue becomes A1, A2, B. An unfinished asset likewise comes back before everything else.
        tasks_.insert(tasks_.begin(), std::make_move_iterator(next.begin()),
                      std::make_move_iterator(next.end()));
        if (work) return true;
    }
    return false;
}

}  // namespace eng
