/*
 * Measures the track at creation and then moves the centre point after the player each frame. The
 * player, the centre point and the track collider are required, while a missing finish line only
 * costs the progress value. Progress compares the player's distance with the length measured at
 * the start.
 */
#include "game/core/level_manager.hpp"

#include <algorithm>
#include <glm/glm.hpp>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/finish_line.hpp"

namespace Core {

void LevelManager::Reflect(eng::TypeBuilder<LevelManager>& t) {
    t.Field("centerT", &LevelManager::centerT)
        .Field("centerTMoveSpeed", &LevelManager::centerTMoveSpeed)
        .Field("isTutorialLevel", &LevelManager::isTutorialLevel)
        .Field("trackCollider", &LevelManager::trackCollider)
        .Field("widthOffset", &LevelManager::widthOffset)
        .Field("middleZOffset", &LevelManager::middleZOffset)
        .Field("middleXOffset", &LevelManager::middleXOffset);
}

void LevelManager::OnCreate() {
    player = GetWorld().FindObjectOfType<Player>();
    eng::Transform& playerT = eng::Need(player.Get(), "the level's Player").GetTransform();
    // Placed on its target at once, so that the level does not open with the point gliding in from
    // elsewhere.
    eng::Need(centerT.Get(), "centerT")
        .SetPosition({middleXOffset, 0, playerT.Position().z + middleZOffset});
    finishLine = GetWorld().FindObjectOfType<Triggerables::FinishLine>();
    if (finishLine)
        totalDistance = glm::distance(playerT.Position(), finishLine->GetTransform().Position());
    else
        // The steering range below is still worth having; only the progress is lost.
        eng::Log::Error(Name() + ": the level has no FinishLine; its progress stays 0");
    eng::Bounds box = eng::Need(trackCollider.Get(), "trackCollider").WorldBounds();
    // A box centred on x 0 with a half-width of 4 gives a limit of 4; with a widthOffset of 0.5
    // the steering range is -3.5 to 3.5.
    xMoveLimit_ = box.center.x + box.extents.x;
}

void LevelManager::Update() {
    if (!player || !centerT) return;
    glm::vec3 target(middleXOffset, 0, player->GetTransform().Position().z + middleZOffset);
    // The share of the remaining gap covered in this frame: 0.02 seconds at speed 5 closes a tenth
    // of it. The upper limit of 1 keeps a long frame from overshooting the target.
    float t = std::clamp(GetWorld().time.deltaTime * centerTMoveSpeed, 0.0f, 1.0f);
    centerT->SetPosition(glm::mix(centerT->Position(), target, t));
}

float LevelManager::CurrentLevelProgress() const {
    // A level whose finish sits on the start line has no length to measure against.
    if (!player || totalDistance <= 0) return 0;
    // For example, 30 units run on a track of 120 give 0.25.
    return player->DistancePassed() / totalDistance;
}

}  // namespace Core
