// TweenState: one running tween as the Tweens service steps it. The factories in
// tween.hpp fill it in; a module with a value of its own to tween can build one and
// hand it to Tweens::Add.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/object/life.hpp"
#include "engine/tween/tween.hpp"

namespace eng {

struct TweenState {
    LifePtr owner;      // empty: bound to nothing
    std::string label;  // names the target in error lines
    float duration = 0;
    Ease ease = DEFAULT_EASE;
    int loops = 1;  // passes; -1 without end
    LoopType loopType = LoopType::Restart;
    // Writes the value at progress p: 0 is the start value, 1 the end value. Every
    // value comes from the start value and p, so nothing drifts over long loops.
    // In place: a value tween's apply holds its two values and the caller's setter.
    InlineFunction<void(float p), 112> apply;
    TweenCallback onComplete;

    double passTime = 0;  // seconds into the current pass
    double elapsed = 0;   // seconds over all passes
    int64_t pass = 0;
    bool killed = false;
    bool finished = false;

    bool OwnerAlive() const { return !owner || owner->alive; }
    bool Active() const { return !killed && !finished && OwnerAlive(); }
};

}  // namespace eng
