#include "game/core/triggerables/collectable_rotator.hpp"

#include <cmath>

#include "engine/loop/world.hpp"
#include "game/core/triggerables/rotatable.hpp"

namespace Core::Triggerables {

void CollectableRotator::OnCreate() {
    rotatables.clear();
    slots_.clear();
    holes_ = 0;
    for (Rotatable* r : GetWorld().FindObjectsOfType<Rotatable>()) {
        if (!r->IsActiveAndEnabled() || slots_.count(r)) continue;
        slots_[r] = rotatables.size();
        rotatables.push_back({eng::Ref<Rotatable>(r), r, &r->GetTransform()});
    }
    Rotatable::OnDestroyed.Add(this, &CollectableRotator::OnRotatableDestroyed);
}

void CollectableRotator::OnDestroy() {
    Rotatable::OnDestroyed.Remove(this, &CollectableRotator::OnRotatableDestroyed);
}

void CollectableRotator::OnRotatableDestroyed(Rotatable* rotatable) {
    auto it = slots_.find(rotatable);
    if (it == slots_.end()) return;
    if (it->second < rotatables.size()) {
        rotatables[it->second].rotatable.Reset();
        ++holes_;
    }
    slots_.erase(it);
}

namespace {

// Sine and cosine of `x` radians. A frame's turn is a few degrees, where a short series
// is as exact as a float holds (the first term left out is below 1e-10 for |x| <= 0.25)
// and, written inline, lets the loop run on without a call per pickup.
inline void SinCos(float x, float& s, float& c) {
    if (x > 0.25f || x < -0.25f) {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    const float x2 = x * x;
    s = x * (1.0f + x2 * (-1.0f / 6 + x2 * (1.0f / 120 + x2 * (-1.0f / 5040))));
    c = 1.0f + x2 * (-0.5f + x2 * (1.0f / 24 + x2 * (-1.0f / 720 + x2 * (1.0f / 40320))));
}

}  // namespace

void CollectableRotator::Update() {
    const float dt = eng::GameTime::Delta();
    // The entries are one array, the transforms and liveness tokens all over the heap:
    // asking for those a few entries ahead hides most of the wait for memory.
    constexpr size_t AHEAD = 8;
    const size_t n = rotatables.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + AHEAD < n) {
            const Entry& next = rotatables[i + AHEAD];
            __builtin_prefetch(next.transform);
            __builtin_prefetch(next.rotatable.LifeOf().get());
            if (!next.yawOnly) __builtin_prefetch(next.prefetch);
        }
        Entry& e = rotatables[i];
        const Rotatable* r = e.rotatable.Get();
        if (!r) continue;
        if (!e.yawOnly) {
            // Read until the speed is drawn: a rotator made before its pickups in one
            // file collects them before their own OnCreate has run.
            const glm::vec3& v = r->RotationVector();
            if (r->SpeedDrawn() && v.x == 0 && v.z == 0) {
                e.yawSpeed = v.y;
                e.yawOnly = true;
            } else {
                const glm::vec3 turn = v * dt;
                if (turn.x == 0 && turn.z == 0)
                    e.transform->RotateAboutLocalY(turn.y);
                else
                    e.transform->Rotate(turn);
                continue;
            }
        }
        float s, c;
        SinCos(glm::radians(e.yawSpeed * dt) * 0.5f, s, c);
        e.transform->TurnAboutLocalY(c, s);
    }
    // Closing the gaps moves entries, and so rewrites their places in the map: done
    // when half the list is gaps, it costs a constant per destroyed Rotatable.
    if (holes_ > 32 && holes_ * 2 > rotatables.size()) Compact();
}

void CollectableRotator::Compact() {
    size_t kept = 0;
    for (size_t i = 0; i < rotatables.size(); ++i) {
        Rotatable* r = rotatables[i].rotatable.Get();
        if (!r) continue;
        if (kept != i) rotatables[kept] = std::move(rotatables[i]);
        slots_[r] = kept++;
    }
    rotatables.resize(kept);
    holes_ = 0;
}

}  // namespace Core::Triggerables
