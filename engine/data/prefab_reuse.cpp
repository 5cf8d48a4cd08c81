#include "engine/data/prefab_reuse.hpp"

#include <typeinfo>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/loop/world.hpp"

namespace eng {

namespace {

// A string that may name an object of the file ("#id"): a model's copy of such a reference
// would point at the model, so the prefab is not reused. (Colours written "#rrggbb" are
// caught too: such a prefab is built each time, as before.)
bool MayReferToObjects(const Json& j) {
    if (j.is_string())
        return !j.get_ref<const std::string&>().empty() &&
               j.get_ref<const std::string&>()[0] == '#';
    if (j.is_array() || j.is_object())
        for (const Json& e : j)
            if (MayReferToObjects(e)) return true;
    return false;
}

class ReusedPrefabs : public Service {
public:
    explicit ReusedPrefabs(World&) {}
    struct Model {
        std::shared_ptr<const PrefabAsset> asset;  // held: its address is the world's key
        std::unique_ptr<SceneObject> object;       // null: the prefab does not qualify
        std::vector<const ClassInfo*> types;       // of each component, in order
        bool prepared = false;                     // PrepareReused has run for it
    };
    Model& For(World& world, const std::shared_ptr<const PrefabAsset>& prefab) {
        for (Model& m : models_)
            if (m.asset == prefab) return m;
        Model& m = models_.emplace_back();
        m.asset = prefab;
        if (MayReferToObjects(prefab->root)) return m;
        BuildResult built = BuildPrefab(world, *prefab);
        if (!built.Ok() || built.objects.size() != 1) return m;
        for (auto& c : built.objects.front()->Components()) {
            const ClassInfo* info = TypeRegistry::Global().Find(std::type_index(typeid(*c)));
            if (!info) return m;
            for (auto& f : info->fields)
                if (!f.copy) return m;
            m.types.push_back(info);
        }
        m.object = std::move(built.objects.front());
        return m;
    }

private:
    std::vector<Model> models_;
};

// Gives a taken-back instance the model's values; false when it no longer has the model's
// components (one was added or removed in its life).
bool Restore(SceneObject& o, SceneObject& model, const std::vector<const ClassInfo*>& types) {
    auto& comps = o.Components();
    auto& modelComps = model.Components();
    if (comps.size() != modelComps.size()) return false;
    for (size_t i = 0; i < comps.size(); ++i)
        if (typeid(*comps[i]) != typeid(*modelComps[i])) return false;
    for (size_t i = 0; i < comps.size(); ++i) {
        types[i]->CopyFields(*comps[i], *modelComps[i]);
        comps[i]->SetEnabled(modelComps[i]->Enabled());
    }
    if (o.Name() != model.Name()) o.SetName(model.Name());
    if (o.Tag() != model.Tag()) o.SetTag(model.Tag());
    o.SetActive(model.ActiveSelf());
    Transform& t = o.GetTransform();
    const Transform& mt = model.GetTransform();
    t.SetLocalPosition(mt.LocalPosition());
    t.SetLocalRotation(mt.LocalRotation());
    t.SetLocalScale(mt.LocalScale());
    return true;
}

}  // namespace

void PrepareReused(World& world, const std::shared_ptr<const PrefabAsset>& prefab, size_t count) {
    if (!prefab) return;
    ReusedPrefabs::Model& model = world.Get<ReusedPrefabs>().For(world, prefab);
    if (!model.object || model.prepared) return;
    model.prepared = true;
    const void* key = prefab.get();
    for (size_t kept = world.RetiredCount(key); kept < count; ++kept) {
        BuildResult built = BuildPrefab(world, *prefab);
        if (!built.Ok() || built.objects.size() != 1) return;
        if (!world.KeepMadeAhead(std::move(built.objects.front()), key)) return;
    }
}

SceneObject* InstantiateReused(World& world, const std::shared_ptr<const PrefabAsset>& prefab,
                               const Placement& where) {
    if (!prefab) return nullptr;
    ReusedPrefabs::Model& model = world.Get<ReusedPrefabs>().For(world, prefab);
    if (!model.object) return InstantiatePrefab(world, *prefab, where);
    const void* key = prefab.get();
    std::unique_ptr<SceneObject> o = world.TakeRetired(key);
    if (o && !Restore(*o, *model.object, model.types)) o.reset();
    if (!o) {
        SceneObject* made = InstantiatePrefab(world, *prefab, where);
        world.KeepForReuse(made, key);
        return made;
    }
    Transform& t = o->GetTransform();
    if (where.parent) t.SetParent(where.parent, false);
    if (where.position) t.SetPosition(*where.position);
    if (where.rotation) t.SetRotation(*where.rotation);
    world.KeepForReuse(o.get(), key);
    return world.Rejoin(std::move(o));
}

}  // namespace eng
