// InputController: turns each frame's raw input into the swipe flags, the swipe strength
// and the touch-began flag that the character and the waiting popup read.
#pragma once
#include <glm/glm.hpp>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class Camera;
}

namespace Core {

class InputController : public eng::Component {
public:
    // How far a swipe of the whole screen width moves the character, relative to its speed.
    static constexpr float SWIPE_GAIN = 17.0f;

    bool IsTouchInterface = false;
    bool TouchStarted = false;
    bool SwipingLeft() const { return swipingLeft_; }
    bool SwipingRight() const { return swipingRight_; }
    // The strength of the latest swipe; it keeps its value between swipes.
    float SwipeStrength() const { return swipeStrength_; }

    void OnCreate() override;
    void Update() override;

    static void Reflect(eng::TypeBuilder<InputController>& t) {
        t.Field("swipeStrength", &InputController::swipeStrength);
    }

    float swipeStrength = 0;

private:
    void ResetInput();
    void HandleMobileInput();
    void HandlePcInput();

    bool swipingLeft_ = false;
    bool swipingRight_ = false;
    float swipeStrength_ = 0;
    eng::Ref<eng::Camera> mainCamera;
    float screenWidth = 0;
    glm::vec2 lastTouch{0};
};

}  // namespace Core
