#include "game/feedback/camera_shake.hpp"

#include <cmath>

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/wall.hpp"

namespace Feedback {

void CameraShake::Shake(float strength, float duration) {
    if (duration <= 0) return;
    float now = left_ > 0 ? strength_ * left_ / duration_ : 0;
    if (strength < now) return;
    strength_ = strength;
    duration_ = left_ = duration;
}

// The walls the character is pressed against, from the world's kept list of walls: asked
// every frame, so neither a walk of every object nor a vector of them.
int CameraShake::WallsNearThePlayer() {
    int near = 0;
    for (auto* w : GetWorld().Listed<Core::Wall>())
        if (w->Owner().ActiveInHierarchy()) near += w->PlayerNearWall();
    return near;
}

void CameraShake::OnStart() { nearWalls_ = WallsNearThePlayer(); }

void CameraShake::Update() {
    // Take last frame's offset back before anything moves the camera.
    GetTransform().SetPosition(GetTransform().Position() - applied_);
    applied_ = glm::vec3(0);
    const int near = WallsNearThePlayer();
    if (near > nearWalls_) Shake(wallStrength, wallDuration);
    nearWalls_ = near;
    auto* gm = Core::GameManager::Instance();
    bool lost = gm && gm->State() == Core::GameState::Lose;
    if (lost && !lost_) Shake(loseStrength, loseDuration);
    lost_ = lost;
}

void CameraShake::AfterFrame() {
    if (left_ <= 0) return;
    left_ = std::max(left_ - GetWorld().time.deltaTime, 0.0f);
    const float t = static_cast<float>(GetWorld().time.time) * frequency * 6.2831853f;
    const float amount = strength_ * left_ / duration_;
    glm::vec3 offset = amount * glm::vec3(std::sin(t), std::sin(t * 1.3f + 1.7f) * 0.7f, 0);
    applied_ = glm::vec3(GetTransform().LocalToWorld() * glm::vec4(offset, 0));
    GetTransform().SetPosition(GetTransform().Position() + applied_);
}

}  // namespace Feedback
