/*
 * After a random wait, starts an endless tween between the starting height and a point yMove below
 * it.
 */
#include "game/core/cloud.hpp"

#include "engine/loop/world.hpp"
#include "game/utils/util.hpp"

namespace Core {

void Cloud::OnCreate() {
    auto& random = GetWorld().random;
    // Varies the depth per cloud: a yMove of 2 ends up between 1 and 3.
    yMove *= random.Range(0.5f, 1.5f);
    const float delay = random.Range(0.0f, MAX_START_DELAY);
    Utils::Util::Invoke(
        this, [this] { StartBobbing(); }, delay);
}

void Cloud::StartBobbing() {
    eng::Transform& t = GetTransform();
    bob_ = eng::Tween::MoveY(t, t.Position().y - yMove, BOB_SECONDS);
    bob_.SetLoops(-1, eng::LoopType::Yoyo);
}

}  // namespace Core
