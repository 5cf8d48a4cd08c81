/*
 * Keeps an object's effective active state in step with its own flag and its ancestors', and
 * attaches components. Switching or re-parenting recomputes the state down the subtree. The world
 * hears of these changes only once the object is registered.
 */
#include "engine/object/scene_object.hpp"

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"

namespace eng {

SceneObject::SceneObject(World* world, std::string name)
    : world_(world), name_(std::move(name)), transform_(this) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    bool parentActive = !transform_.Parent() || transform_.Parent()->Object().ActiveInHierarchy();
    RefreshActive(parentActive);
}

void SceneObject::RefreshActive(bool parentActive) {
    // A child with its own flag on goes inactive with its parent and comes back with it; one
    // switched off itself stays off.
    bool now = parentActive && activeSelf_;
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        TreeChanged();
        if (registered_) {
            if (now)
                world_->OnActivated(this);
            else
                world_->OnDeactivated(this);
        }
    }
    for (Transform* c : transform_.Children()) c->Object().RefreshActive(activeInHierarchy_);
}

void SceneObject::OnParentChanged() {
    bool parentActive = !transform_.Parent() || transform_.Parent()->Object().ActiveInHierarchy();
    RefreshActive(parentActive);
}

bool SceneObject::Persistent() const {
    return scene_ && scene_ == world_->Scenes().PersistentScene();
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> c, uint32_t hooks) {
    static uint64_t nextSerial = 0;
    Component* raw = c.get();
    raw->owner_ = this;
    raw->hooks_ = hooks;
    raw->card_ = &TypeCard::For(typeid(*raw));
    raw->serial_ = ++nextSerial;
    TreeChanged();
    components_.push_back(std::move(c));
    // Owner, hook mask, card and serial are filled in first, since the world receives the
    // component here.
    if (registered_) world_->OnComponentAdded(raw);
    return raw;
}

}  // namespace eng
