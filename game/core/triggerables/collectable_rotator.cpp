#include "game/core/triggerables/collectable_rotator.hpp"

#include <algorithm>

#include "engine/loop/world.hpp"
#include "game/core/triggerables/rotatable.hpp"

namespace Core::Triggerables {

void CollectableRotator::OnCreate() {
    rotatables.clear();
    for (Rotatable* r : GetWorld().FindObjectsOfType<Rotatable>())
        if (r->IsActiveAndEnabled()) rotatables.emplace_back(r);
    Rotatable::OnDestroyed.Add(this, &CollectableRotator::OnRotatableDestroyed);
}

void CollectableRotator::OnDestroy() {
    Rotatable::OnDestroyed.Remove(this, &CollectableRotator::OnRotatableDestroyed);
}

void CollectableRotator::OnRotatableDestroyed(Rotatable* rotatable) {
    std::erase_if(rotatables,
                  [rotatable](const eng::Ref<Rotatable>& r) { return r.Get() == rotatable || !r; });
}

void CollectableRotator::Update() {
    const float dt = eng::GameTime::Delta();
    for (const auto& ref : rotatables)
        if (Rotatable* r = ref.Get()) r->GetTransform().Rotate(r->RotationVector() * dt);
}

}  // namespace Core::Triggerables
