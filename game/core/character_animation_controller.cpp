/*
 * Switches a model's animator between named states and reports each clip's length. The name of the
 * last trigger is what ties the calls together: a repeated switch is recognised by it, and it is
 * cleared on the animator before another change. Creation must come first, since it finds the
 * animator, takes the clip list and requests Idle.
 */
#include "game/core/character_animation_controller.hpp"

#include <stdexcept>

#include "engine/log/log.hpp"
#include "engine/object/scene_object.hpp"

namespace Core {

void CharacterAnimationController::OnCreate() {
    animator = Owner().GetComponent<eng::Animator>();
    animationClips.clear();
    if (animator && animator->Controller()) animationClips = animator->Controller()->clips;
    SwitchAnimation(AnimationType::Idle);
}

eng::Animator& CharacterAnimationController::TheAnimator() const {
    if (!animator) throw eng::NullReference("no Animator on the object of its animation wrapper");
    return *animator;
}

float CharacterAnimationController::SwitchAnimation(AnimationType type) {
    std::string name = GetStrFromType(type);
    if (name == currentName) return 0;
    eng::Animator& a = TheAnimator();
    // An unconsumed trigger would otherwise fire later and undo this change.
    if (!currentName.empty()) a.ResetTrigger(currentName);
    a.SetTrigger(name);
    currentName = name;
    currentType_ = type;
    return GetClipLength(name);
}

float CharacterAnimationController::PlayDirectly(AnimationType type) {
    std::string name = GetStrFromType(type);
    eng::Animator& a = TheAnimator();
    if (!currentName.empty()) a.ResetTrigger(currentName);
    // The recorded name stays as it was, so after a switch to Running and a direct jump to
    // Kissing, another switch to Running returns 0 and sets no trigger.
    a.Play(name, 0);
    return GetClipLength(name);
}

float CharacterAnimationController::GetClipLength(const std::string& clipName) const {
    for (const eng::AnimClip& clip : animationClips)
        if (clip.name == clipName) return clip.length;
    eng::Log::Debug(clipName + " not found!!!");
    return 0;
}

}  // namespace Core
