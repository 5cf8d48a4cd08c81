// Reused prefab instances: a prefab that is instantiated and destroyed all the time (a
// pickup's burst of particles) is built once more as an unregistered model, and each dead
// instance is kept by the world (World::KeepForReuse) and made again from the model's
// values instead of being built from the file anew: no allocation per instance once warm.
//
// What a reused instance looks like is what a freshly built one looks like: the model's
// name, tag, activity, local transform and every field of every component, each
// component's own state reset (Component::ResetForReuse), then placed and created as
// InstantiatePrefab does (OnCreate, OnEnable, OnStart in the next frame). Old handles to
// the dead instance stay dead.
//
// Only a prefab of one object without references between its objects qualifies, and only
// while an instance still has the model's components; anything else is built as usual.
#pragma once
#include <memory>

#include "engine/data/prefab.hpp"

namespace eng {

SceneObject* InstantiateReused(World& world, const std::shared_ptr<const PrefabAsset>& prefab,
                               const Placement& where = {});

// Makes ready, ahead of the first InstantiateReused of `prefab` in this world, its model
// and `count` instances kept as dead ones would be (as many as are alive at once in play):
// the first uses then build nothing (a level's first pickups). Once per prefab and world;
// nothing for a prefab that does not qualify.
void PrepareReused(World& world, const std::shared_ptr<const PrefabAsset>& prefab,
                   size_t count = 1);

template <class T>
T* InstantiateReused(const PrefabRef<T>& prefab, const Placement& where = {}) {
    if (!prefab.asset) throw NullReference("prefab is not set");
    return AsPrefabType<T>(InstantiateReused(World::Current(), prefab.asset, where));
}

}  // namespace eng
