#include <cmath>

#include "engine/anim/animator.hpp"
#include "engine/loop/world.hpp"

namespace eng {

void SimpleAnimation::Play() {
    playing_ = true;
    time_ = 0;
}

void SimpleAnimation::Stop() {
    playing_ = false;
    time_ = 0;
}

void SimpleAnimation::OnCreate() {
    if (playOnCreate) Play();
}

void SimpleAnimation::Update() {
    if (!playing_) return;
    time_ += GetWorld().time.deltaTime;
    if (!(length > 0)) {
        // A clip without length has nothing to show over time.
        time_ = 0;
        if (!loop) playing_ = false;
        return;
    }
    if (time_ < length) return;
    if (loop) {
        time_ = std::fmod(time_, length);
    } else {
        time_ = length;
        playing_ = false;
    }
}

}  // namespace eng
