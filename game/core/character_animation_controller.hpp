// CharacterAnimationController: drives one model's animator by AnimationType, whose
// member names are the trigger, state and clip names of the model's controller. It
// switches through triggers (so the controller's transitions blend) or jumps straight
// to a state, and tells the caller how long the clip is.
#pragma once
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "game/core/game_types_enums.hpp"

namespace Core {

class CharacterAnimationController : public eng::Component {
public:
    // Trigger-driven change; 0 (and no trigger) when `type` is already the last trigger.
    float SwitchAnimation(AnimationType type);
    // Jumps to the state at once; the last trigger stays recorded.
    float PlayDirectly(AnimationType type);
    // Length in seconds of the named clip, or 0 (with a debug line) when there is none.
    float GetClipLength(const std::string& clipName) const;
    AnimationType CurrentType() const { return currentType_; }

    void OnCreate() override;

private:
    static std::string GetStrFromType(AnimationType type) { return eng::EnumName(type); }
    eng::Animator& TheAnimator() const;

    eng::Ref<eng::Animator> animator;
    std::string currentName;
    AnimationType currentType_ = AnimationType::None;
    std::vector<eng::AnimClip> animationClips;
};

}  // namespace Core
