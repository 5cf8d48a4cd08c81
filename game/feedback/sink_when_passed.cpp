/*
 * Watches the player's z each frame and, once it is far enough past this object, tweens each
 * direct child down a single time.
 */
#include "game/feedback/sink_when_passed.hpp"

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/tween/tween.hpp"
#include "game/utils/util.hpp"

namespace Feedback {

void SinkWhenPassed::OnStart() {
    if (auto* p = GetWorld().FindWithTag(Utils::Util::PlayerTag))
        player_ = eng::Ref<eng::Transform>(&p->GetTransform());
}

void SinkWhenPassed::Update() {
    if (sunk_ || !player_) return;
    // An object at z 10 with margin 0.4 sinks from z 10.4 on.
    if (player_->Position().z < GetTransform().Position().z + passMargin) return;
    sunk_ = true;
    for (eng::Transform* child : GetTransform().Children())
        eng::Tween::MoveY(*child, child->Position().y - depth, duration).SetEase(eng::Ease::InQuad);
}

}  // namespace Feedback
