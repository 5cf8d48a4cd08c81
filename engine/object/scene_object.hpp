// SceneObject: a named, tagged node of a scene with a transform, children and
// components. Objects are owned by the World; code holds them through Ref or plain
// pointers that it does not keep across frames.
#pragma once
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/object/component.hpp"
#include "engine/object/life.hpp"
#include "engine/object/transform.hpp"

namespace eng {

class World;
struct Scene;

class SceneObject : public Object {
public:
    SceneObject(World* world, std::string name);
    ~SceneObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }
    World& GetWorld() const { return *world_; }
    Scene* GetScene() const { return scene_; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // Survives scene loads (moved to the persistent scene).
    bool Persistent() const;
    bool DestroyRequested() const { return destroyRequested_; }

    template <class T>
    T* AddComponent();
    Component* AddComponent(std::unique_ptr<Component> c, uint32_t hooks);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = ComponentAs<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    void OnParentChanged();

    // Advances on every change of what the scene trees hold or show: an object activated,
    // deactivated, re-parented or destroyed, a component added, enabled, disabled or
    // destroyed (in any world). What caches a walk of a tree (the UI layout) compares it.
    static uint64_t TreeClock() { return treeClock_; }
    static void TreeChanged() { ++treeClock_; }

private:
    friend class World;
    void RefreshActive(bool parentActive);

    World* world_;
    Scene* scene_ = nullptr;
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyRequested_ = false;
    bool registered_ = false;         // false while a scene file is still being built
    uint64_t serial_ = 0;             // order in the world's object list
    size_t slot_ = 0;                 // place in the world's object list, while registered
    const void* reuseKey_ = nullptr;  // kept for reuse when it dies (World::KeepForReuse)
    static inline uint64_t treeClock_ = 0;
};

template <class T>
T* SceneObject::AddComponent() {
    return static_cast<T*>(AddComponent(std::make_unique<T>(), HookMaskOf<T>()));
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* c : transform_.Children())
        if (T* t = c->Object().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (auto& c : components_)
        if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
    for (Transform* ch : transform_.Children()) {
        auto more = ch->Object().GetComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

}  // namespace eng
