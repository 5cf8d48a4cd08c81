// AnimatedFingerUI: the tap hint: a finger that slides from side to side without end.
#pragma once
#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "engine/tween/tween.hpp"

namespace eng {
class Image;
}

namespace UI {

class AnimatedFingerUI : public eng::Component {
public:
    void OnCreate() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<AnimatedFingerUI>& t) {
        t.Field("finger", &AnimatedFingerUI::finger)
            .Field("initialLocalX", &AnimatedFingerUI::initialLocalX);
        t.Field("targetLocalX", &AnimatedFingerUI::targetLocalX);
        t.Field("moveWholeLengthDuration", &AnimatedFingerUI::moveWholeLengthDuration);
    }

    eng::Ref<eng::Image> finger;
    // The two ends of the slide, in the finger's local x; the tween starts from the initial one.
    float initialLocalX = 0;
    float targetLocalX = 0;
    // Seconds for one way. The yoyo loop takes as long to return, so a full cycle lasts 3.4 s by
    // default.
    float moveWholeLengthDuration = 1.7f;

private:
    // Kept so that OnDestroy can stop the loop.
    eng::TweenHandle animationTween;
};

}  // namespace UI
