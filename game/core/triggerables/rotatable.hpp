// Rotatable: marks a track object that spins about its own up axis at a speed of its own;
// the scene's CollectableRotator does the turning.
#pragma once
#include <glm/glm.hpp>

#include "engine/event/event.hpp"
#include "engine/object/component.hpp"

namespace Core::Triggerables {

class Rotatable : public eng::Component {
public:
    static constexpr float MIN_SPEED = 30;  // degrees per second
    static constexpr float MAX_SPEED = 90;

    // Degrees per second about the local x, y and z axes.
    const glm::vec3& RotationVector() const { return rotationVector_; }
    float RotationSpeed() const { return rotationSpeed_; }
    // True once OnCreate has drawn the speed: from then on the vector never changes.
    bool SpeedDrawn() const { return speedDrawn_; }

    // Raised by each Rotatable as it is destroyed.
    static eng::Event<Rotatable*> OnDestroyed;

    void OnCreate() override;
    void OnDestroy() override;

private:
    glm::vec3 rotationVector_{0};
    float rotationSpeed_ = 0;
    bool speedDrawn_ = false;
};

}  // namespace Core::Triggerables
