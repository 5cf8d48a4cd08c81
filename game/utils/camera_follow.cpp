/*
 * Drives the level camera through an opening shot, a flight and a follow, chained by delayed calls
 * on this component. OnCreate saves the framing and finds the level's objects, OnStart shows the
 * Beloved and schedules the flight, and MoveToPlayPosition starts the tweens and schedules the
 * follow. AfterFrame does nothing until `target` is set, which hands control from the tweens to
 * the follow.
 */
#include "game/utils/camera_follow.hpp"

#include <algorithm>

#include "engine/loop/world.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/beloved.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/utils/util.hpp"

namespace Utils {

void CameraFollow::OnCreate() {
    // Saved first, because OnStart sets behindDistance to 0 for the opening shot and the play
    // framing is restored from these.
    initialDist = distance;
    initialHeight = height;
    initialBehindDist = behindDistance;
    eng::World& world = GetWorld();
    player = world.FindObjectOfType<Core::Player>();
    levelManager = world.FindObjectOfType<Core::LevelManager>();
    beloved = world.FindObjectOfType<Core::Beloved>();
    eng::Need(belovedLookAt.Get(), "belovedLookAt")
        .SetPosition(eng::Need(beloved.Get(), "the level's Beloved").GetTransform().Position());
}

eng::Transform& CameraFollow::CenterT() const {
    return eng::Need(eng::Need(levelManager.Get(), "the level's LevelManager").CenterT(),
                     "the track centre point");
}

void CameraFollow::OnStart() {
    const eng::Transform& center = CenterT();
    // Must be computed while behindDistance still holds its play value, before it is cleared
    // below.
    const glm::vec3 playPos = center.TransformPoint({behindDistance, height, distance});
    // Aimed from where the scene placed the camera; the follow corrects it smoothly.
    const glm::quat playRot =
        eng::LookRotation(center.Position() - GetTransform().Position(), center.Up());
    behindDistance = 0;
    LookAtTransform(eng::Need(belovedLookAt.Get(), "belovedLookAt"), belovedHeight,
                    belovedDistance);
    Util::Invoke(
        this, [this, playPos, playRot] { MoveToPlayPosition(playPos, playRot); }, INTRO_SECONDS);
}

void CameraFollow::LookAtTransform(const eng::Transform& t, float h, float dist) {
    if (!player) return;
    const glm::vec3 pos = t.TransformPoint({behindDistance, h, dist});
    GetTransform().SetPosition(pos);
    GetTransform().SetRotation(eng::LookRotation(t.Position() - pos, t.Up()));
}

void CameraFollow::MoveToPlayPosition(glm::vec3 pos, glm::quat rot) {
    height = initialHeight;
    behindDistance = initialBehindDist;
    eng::Tween::Move(GetTransform(), pos, FLIGHT_SECONDS);
    eng::Tween::Rotate(GetTransform(), eng::EulerFromQuat(rot), FLIGHT_SECONDS);
    Util::Invoke(
        this,
        [this] {
            eng::Need(GetWorld().FindObjectOfType<Core::Beloved>(), "the level's Beloved")
                .SetIdle();
        },
        BELOVED_IDLE_AFTER);
    // Counted from the start of the flight: with the 1.6 s intro, Waiting comes about 4.81 s after
    // OnStart.
    Util::Invoke(
        this,
        [this] {
            target = &CenterT();
            Core::GameManager::Instance()->SetState(Core::GameState::Waiting);
        },
        FOLLOW_AFTER);
}

// Needs OnCreate to have saved the framing, and OnStart to have run too, or that would schedule
// the opening shot again.
void CameraFollow::SkipIntro() {
    StopAllRoutines();  // the opening shot's timed calls, the Waiting among them
    height = initialHeight;
    behindDistance = initialBehindDist;
    target = &CenterT();
    const glm::vec3 pos = target->TransformPoint({behindDistance, height, distance});
    GetTransform().SetPosition(pos);
    GetTransform().SetRotation(eng::LookRotation(target->Position() - pos, target->Up()));
}

void CameraFollow::AfterFrame() {
    if (!target) return;
    eng::Transform& self = GetTransform();
    const float dt = GetWorld().time.deltaTime;
    const glm::vec3 wanted = target->TransformPoint({behindDistance, height, distance});
    // Covers a share of the remaining way: at damping 5, a 0.02 s frame covers a tenth, and from
    // 0.2 s on the clamp stops it at the goal without overshoot.
    const glm::vec3 pos = glm::mix(self.Position(), wanted, std::clamp(dt * damping, 0.0f, 1.0f));
    self.SetPosition(pos);
    if (smoothRotation) {
        // Aims from the position just reached, not the wanted one, so the view stays turned
        // towards the point while the camera lags.
        const glm::quat want = eng::LookRotation(target->Position() - pos, target->Up());
        self.SetRotation(
            glm::slerp(self.Rotation(), want, std::clamp(dt * rotationDamping, 0.0f, 1.0f)));
    } else {
        self.LookAt(target->Position(), target->Up());
    }
}

}  // namespace Utils
