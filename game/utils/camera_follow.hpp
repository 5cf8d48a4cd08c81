// CameraFollow: the level camera. It opens on the Beloved at the far end of the track,
// flies to its play position behind the track centre point, sets Waiting, and from then
// on follows the centre point with smoothed position and rotation.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace Core {
class Player;
class LevelManager;
class Beloved;
}  // namespace Core

namespace Utils {

class CameraFollow : public eng::Component {
public:
    static constexpr float INTRO_SECONDS = 1.6f;
    static constexpr float FLIGHT_SECONDS = 3.2f;
    static constexpr float BELOVED_IDLE_AFTER = 1.0f;
    // Just after the flight tweens end, so the follow never fights them.
    static constexpr float FOLLOW_AFTER = 3.21f;

    void OnCreate() override;
    void OnStart() override;
    void AfterFrame() override;

    // The followed point; none until the flight to the play position is over.
    eng::Transform* Target() const { return target.Get(); }
    // A designer's start part-way down the track: no opening shot, no flight, the camera
    // at its play position behind the track centre point at once (state stays as it is).
    void SkipIntro();

    static void Reflect(eng::TypeBuilder<CameraFollow>& t) {
        t.Field("distance", &CameraFollow::distance)
            .Field("height", &CameraFollow::height)
            .Field("behindDistance", &CameraFollow::behindDistance)
            .Field("damping", &CameraFollow::damping)
            .Field("smoothRotation", &CameraFollow::smoothRotation)
            .Field("rotationDamping", &CameraFollow::rotationDamping)
            .Field("belovedLookAt", &CameraFollow::belovedLookAt)
            .Field("belovedHeight", &CameraFollow::belovedHeight)
            .Field("belovedDistance", &CameraFollow::belovedDistance);
    }

    float distance = 0;
    float height = 0.2f;
    float behindDistance = 0;
    float damping = 5;
    bool smoothRotation = true;
    float rotationDamping = 10;
    eng::Ref<eng::Transform> belovedLookAt;
    float belovedHeight = 0;
    float belovedDistance = 0;

private:
    void LookAtTransform(const eng::Transform& t, float height, float dist);
    void MoveToPlayPosition(glm::vec3 pos, glm::quat rot);
    eng::Transform& CenterT() const;

    eng::Ref<Core::Player> player;
    eng::Ref<Core::LevelManager> levelManager;
    eng::Ref<Core::Beloved> beloved;
    eng::Ref<eng::Transform> target;
    float initialDist = 0;
    float initialHeight = 0;
    float initialBehindDist = 0;
};

}  // namespace Utils
