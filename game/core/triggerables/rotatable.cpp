/*
 * Draws one random speed per object on creation, keeps it as a pure y rotation, and announces the
 * object's destruction to subscribers.
 */
#include "game/core/triggerables/rotatable.hpp"

#include "engine/loop/world.hpp"

namespace Core::Triggerables {

eng::Event<Rotatable*> Rotatable::OnDestroyed;

void Rotatable::OnCreate() {
    rotationSpeed_ = GetWorld().random.Range(MIN_SPEED, MAX_SPEED);
    rotationVector_ = glm::vec3(0, rotationSpeed_, 0);
    speedDrawn_ = true;
}

void Rotatable::OnDestroy() {
    if (OnDestroyed.HasSubscribers()) OnDestroyed.Raise(this);
}

}  // namespace Core::Triggerables
