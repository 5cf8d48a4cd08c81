/*
 * Plays one clip of a controller on the component's own object. OnCreate binds the clips, Update
 * moves the time and marks the pose dirty, and WritePose samples only when it is dirty.
 */
#include <cmath>

#include "engine/anim/animator.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"

namespace eng {

void SimpleAnimation::Play() {
    playing_ = true;
    time_ = 0;
    dirty_ = true;
}

// Clearing `dirty_` leaves the object in the pose last written; it does not return to rest.
void SimpleAnimation::Stop() {
    playing_ = false;
    time_ = 0;
    dirty_ = false;
}

void SimpleAnimation::OnCreate() {
    clip_ = nullptr;
    pose_.Clear();
    if (const AnimatorController* c = controller.Get()) {
        clip_ = c->FindClip(clip);
        if (!clip_) {
            Log::Warning(Name() + ": SimpleAnimation: controller \"" + c->name +
                         "\" has no clip \"" + clip + "\"");
        } else {
            // The clip's own length and loop flag replace the component's values.
            length = clip_->length;
            loop = clip_->loop;
            auto missing = pose_.Bind(GetTransform(), c->clips, true);
            if (!missing.empty())
                Log::Warning(Name() + ": SimpleAnimation: \"" + missing.front() +
                             "\" is not under this object; its tracks are skipped");
        }
    }
    if (playOnCreate) Play();
}

void SimpleAnimation::Update() {
    if (!playing_) return;
    time_ += GetWorld().time.deltaTime;
    dirty_ = true;
    // Written this way round, the test also catches NaN, and it keeps a zero divisor from fmod.
    if (!(length > 0)) {
        // A clip without length has nothing to show over time.
        time_ = 0;
        if (!loop) playing_ = false;
        return;
    }
    if (time_ < length) return;
    if (loop) {
        // Keeps the overshoot: length 2 and time 2.3 continue at 0.3.
        time_ = std::fmod(time_, length);
    } else {
        // `dirty_` is still set, so the end pose gets written.
        time_ = length;
        playing_ = false;
    }
}

void SimpleAnimation::WritePose() {
    if (!dirty_ || !clip_) return;
    dirty_ = false;
    pose_.Write({clip_, time_}, {}, 1, 1);
}

}  // namespace eng
