#include "game/core/triggerables/collectable_rotator.hpp"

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
            __builtin_prefetch(next.prefetch);
        }
        Entry& e = rotatables[i];
        // The vector is read each frame: a rotator made before its pickups in one file
        // collects them before their own OnCreate has drawn their speeds.
        const Rotatable* r = e.rotatable.Get();
        if (!r) continue;
        const glm::vec3 turn = r->RotationVector() * dt;
        if (turn.x == 0 && turn.z == 0)
            e.transform->RotateAboutLocalY(turn.y);
        else
            e.transform->Rotate(turn);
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
