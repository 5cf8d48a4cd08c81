/*
 * Slides a finger image back and forth along its local x for as long as the component lives.
 */
#include "game/ui/animated_finger_ui.hpp"

#include "engine/ui/ui.hpp"

namespace UI {

void AnimatedFingerUI::OnCreate() {
    animationTween = eng::Tween::LocalMoveX(finger->GetTransform(), targetLocalX,
                                            moveWholeLengthDuration, initialLocalX);
    animationTween.SetLoops(-1, eng::LoopType::Yoyo);
}

// The tween loops without end, so it has to be stopped here.
void AnimatedFingerUI::OnDestroy() { animationTween.Kill(); }

}  // namespace UI
