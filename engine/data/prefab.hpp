// Prefabs: object templates in content/prefabs/<name>.json (one root object with
// children, in the scene format). They are parsed once and instantiated any number of
// times; a PrefabRef<T> field names one whose root carries a T.
//
// The first instance is built from the JSON, which checks all of it. Once one has been
// built without a problem, the prefab keeps its built form (PrefabPlan: the objects'
// names, transforms and ids, each component's type and the fields to read, with their
// JSON paths made once), and later instances are made from that: no key is looked up,
// no type or field found by name and no path put together again. Field values are still
// read by their codecs, so what can only fail at the time (a reference, another prefab)
// is reported as before, as `file: /json/path: message`. A live reload starts the cache
// afresh, and with it the built forms.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/data/asset_ref.hpp"
#include "engine/data/codec.hpp"
#include "engine/loop/world.hpp"

namespace eng {

struct PrefabPlan;

struct PrefabAsset {
    std::string name;
    std::string file;
    Json root;
    std::vector<const ClassInfo*> rootTypes;  // component types on the root
    // The built form, once an instance has been built cleanly from `root` (builder.cpp).
    mutable std::shared_ptr<const PrefabPlan> plan;
    // True when the root carries a component that is a T.
    template <class T>
    bool RootHas() const {
        if constexpr (std::is_same_v<T, SceneObject>) {
            return true;
        } else {
            for (const ClassInfo* info : rootTypes) {
                if (info->type == typeid(T)) return true;
                if (info->createComponent) {
                    auto probe = info->createComponent();
                    if (dynamic_cast<T*>(probe.get())) return true;
                }
            }
            return false;
        }
    }
};

class PrefabCache : public Service {
public:
    explicit PrefabCache(World& world) : world_(world) {}
    // Nothing (with `error`) when the name is unsafe, the file is missing or not a prefab.
    std::shared_ptr<const PrefabAsset> Load(const std::string& name, std::string& error);
    void Clear() { cache_.clear(); }

private:
    World& world_;
    std::map<std::string, std::shared_ptr<const PrefabAsset>> cache_;
    std::map<std::string, std::string> failures_;
    uint64_t generation_ = 0;
};

// The AssetFetch key of a prefab, the same whether a field or a placed instance names it.
inline std::string PrefabFetchKey(const std::string& name) { return "prefab:" + name; }

template <class T>
struct PrefabRef {
    std::shared_ptr<const PrefabAsset> asset;
    explicit operator bool() const { return static_cast<bool>(asset); }
    const std::string& Name() const {
        static const std::string none;
        return asset ? asset->name : none;
    }
};

template <class T>
struct Codec<PrefabRef<T>> {
    static void Read(const Json& j, PrefabRef<T>& out, BuildContext& ctx, const std::string& path) {
        if (j.is_null()) {
            out.asset.reset();
            return;
        }
        if (!j.is_string()) {
            ctx.Expected(path, "a prefab name", j);
            return;
        }
        std::string error;
        auto asset = ctx.world->Get<PrefabCache>().Load(j.get<std::string>(), error);
        if (!asset) {
            ctx.Problem(path, error);
            return;
        }
        if (!asset->template RootHas<T>()) {
            const ClassInfo* info = TypeRegistry::Global().Find<T>();
            ctx.Problem(path, "prefab \"" + asset->name + "\" has no " +
                                  (info ? info->name : std::string("such component")) +
                                  " on its root");
            return;
        }
        out.asset = std::move(asset);
    }
    static void Fetches(const Json& j, std::vector<AssetFetch>& out) {
        if (!j.is_string()) return;
        out.push_back(
            {PrefabFetchKey(j.get<std::string>()), [name = j.get<std::string>()](World& world) {
                 return std::make_unique<AssetLoadAtOnce>([&world, name] {
                     std::string error;  // reported by the build that reads the name
                     world.Get<PrefabCache>().Load(name, error);
                 });
             }});
    }
};

struct Placement {
    Transform* parent = nullptr;
    std::optional<glm::vec3> position;  // world position
    std::optional<glm::quat> rotation;  // world rotation
};

// Creates an instance; OnCreate of its components runs inside this call. Nothing (and
// the problems in the log) when the prefab's data is broken.
SceneObject* InstantiatePrefab(World& world, const PrefabAsset& prefab,
                               const Placement& where = {});

// What a typed prefab reference hands back for an instance: the object itself, or its T.
template <class T>
T* AsPrefabType(SceneObject* o) {
    if (!o) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>)
        return o;
    else
        return o->GetComponent<T>();
}

template <class T>
T* Instantiate(const PrefabRef<T>& prefab, const Placement& where = {}) {
    if (!prefab.asset) throw NullReference("prefab is not set");
    return AsPrefabType<T>(InstantiatePrefab(World::Current(), *prefab.asset, where));
}

}  // namespace eng
