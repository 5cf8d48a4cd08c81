// FinishLine: the end of the track. Entering it sets Finish, stops the flag's animation
// and turns the flag back to rest; TargetPosition marks where the character walks to.
#pragma once
#include "engine/anim/animator.hpp"
#include "game/core/triggerables/triggerable.hpp"

namespace Core::Triggerables {

class FinishLine : public Triggerable {
public:
    eng::Transform* TargetPosition() const { return targetPosition.Get(); }
    eng::Transform* Flag() const { return flagT.Get(); }
    eng::SimpleAnimation* FlagAnimation() const { return flagAnim.Get(); }
    static void Reflect(eng::TypeBuilder<FinishLine>& t) {
        t.Field("targetPosition", &FinishLine::targetPosition)
            .Field("flagT", &FinishLine::flagT)
            .Field("flagAnim", &FinishLine::flagAnim);
    }

protected:
    void OnPlayerEnter(Player& player) override;

private:
    eng::Ref<eng::Transform> targetPosition;
    eng::Ref<eng::Transform> flagT;
    eng::Ref<eng::SimpleAnimation> flagAnim;
};

}  // namespace Core::Triggerables
