/*
 * Plays the partner's animations on request and gives its head position. OnCreate looks up the
 * components, and the animation calls reach the controller through Wrapper, so OnCreate must have
 * run before them.
 */
#include "game/core/beloved.hpp"

#include "engine/object/scene_object.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/character_animation_controller.hpp"

namespace Core {

void Beloved::OnCreate() {
    coll = Owner().GetComponent<eng::Collider>();
    characterAnimator = Owner().GetComponent<CharacterAnimationController>();
}

// Waves while the camera frames it at the start of the level.
void Beloved::OnStart() { Wrapper().SwitchAnimation(AnimationType::Waving); }

// Fails with a named cause instead of dereferencing null.
CharacterAnimationController& Beloved::Wrapper() const {
    if (!characterAnimator)
        throw eng::NullReference("no CharacterAnimationController on the Beloved");
    return *characterAnimator;
}

glm::vec3 Beloved::HeadPosition() const {
    if (!headTransform) throw eng::NullReference("the Beloved's headTransform is not set");
    return headTransform->Position();
}

// Passes on PlayDirectly's return value, which the other animation calls discard.
float Beloved::Kiss() { return Wrapper().PlayDirectly(AnimationType::Kissing); }

void Beloved::SetIdle() { Wrapper().PlayDirectly(AnimationType::Idle); }

void Beloved::SetHugging() { Wrapper().SwitchAnimation(AnimationType::Hugging); }

void Beloved::SetAngry() { Wrapper().PlayDirectly(AnimationType::Angry); }

}  // namespace Core
