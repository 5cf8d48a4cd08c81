// CameraShake: a short shake of the camera when the character bumps into a wall, and a
// stronger one when the run is lost (a bomb, or the rate running out). It sits after
// CameraFollow on the camera: the offset it adds after the follow step is taken away
// again before the next one, so the follow never sees it. The wobble comes from the game
// clock, not the random generator, so a seeded run plays the same with or without it.
#pragma once
#include <glm/glm.hpp>

#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace Feedback {

class CameraShake : public eng::Component {
public:
    float wallStrength = 0.12f;  // world units at the start of the shake
    float wallDuration = 0.25f;  // seconds
    float loseStrength = 0.35f;
    float loseDuration = 0.5f;
    float frequency = 22;  // wobbles per second

    // Starts a shake unless a stronger one is running.
    void Shake(float strength, float duration);
    bool Shaking() const { return left_ > 0; }

    void OnStart() override;
    void Update() override;
    void AfterFrame() override;

    static void Reflect(eng::TypeBuilder<CameraShake>& t) {
        t.Field("wallStrength", &CameraShake::wallStrength)
            .Field("wallDuration", &CameraShake::wallDuration);
        t.Field("loseStrength", &CameraShake::loseStrength)
            .Field("loseDuration", &CameraShake::loseDuration)
            .Field("frequency", &CameraShake::frequency);
    }

private:
    int WallsNearThePlayer();
    glm::vec3 applied_{0};
    float strength_ = 0, duration_ = 0, left_ = 0;
    int nearWalls_ = 0;
    bool lost_ = false;
};

}  // namespace Feedback
