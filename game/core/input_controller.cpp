/*
 * Reads either touch or keyboard and mouse, chosen once at creation, and publishes the result for
 * other components. Each update clears the flags before reading, so a swipe or a touch start lasts
 * one frame, while the strength persists. The configured swipeStrength scales the published
 * swipeStrength_.
 */
#include "game/core/input_controller.hpp"

#include <cmath>

#include "engine/input/input.hpp"
#include "engine/render/render.hpp"
#include "game/utils/util.hpp"

namespace Core {

void InputController::OnCreate() {
    mainCamera = eng::Camera::Main();
    // Read once here; later swipes are measured against this width.
    screenWidth = static_cast<float>(GetWorld().Get<eng::Input>().ScreenSize().x);
    IsTouchInterface = Utils::Util::IsTouchInterface();
}

void InputController::Update() {
    ResetInput();
    if (IsTouchInterface)
        HandleMobileInput();
    else
        HandlePcInput();
}

void InputController::ResetInput() {
    swipingLeft_ = false;
    swipingRight_ = false;
    TouchStarted = false;
}

void InputController::HandleMobileInput() {
    const eng::Input& input = GetWorld().Get<eng::Input>();
    if (input.TouchCount() == 0) return;
    const eng::Touch& touch = input.GetTouch(0);
    switch (touch.phase) {
        case eng::TouchPhase::Began:
            // The first contact only sets the reference point, so it gives no swipe by itself.
            lastTouch = touch.position;
            TouchStarted = true;
            break;
        case eng::TouchPhase::Moved:
        case eng::TouchPhase::Stationary: {
            // Movement is measured since the last handled position, not since the touch began.
            // Moving 54 pixels on a screen 1080 wide gives 0.05 * 17 = 0.85 times the configured
            // strength. A finger at rest leaves both flags off and the old strength in place.
            float dx = touch.position.x - lastTouch.x;
            if (dx > 0)
                swipingRight_ = true;
            else if (dx < 0)
                swipingLeft_ = true;
            else
                return;
            // A screen of no width (a minimised window) gives no strength rather than
            // an infinite one that would throw the character off the track.
            swipeStrength_ =
                screenWidth > 0 ? std::fabs(dx) / screenWidth * SWIPE_GAIN * swipeStrength : 0.0f;
            lastTouch = touch.position;
            break;
        }
        case eng::TouchPhase::Ended:
        case eng::TouchPhase::Cancelled:
            lastTouch = glm::vec2(0);
            break;
    }
}

void InputController::HandlePcInput() {
    const eng::Input& input = GetWorld().Get<eng::Input>();
    // Left wins when both directions are held. Keys have no distance to measure, so they apply the
    // configured strength unscaled.
    if (input.GetKey(eng::Key::Left) || input.GetKey(eng::Key::A)) {
        swipingLeft_ = true;
        swipeStrength_ = swipeStrength;
    } else if (input.GetKey(eng::Key::Right) || input.GetKey(eng::Key::D)) {
        swipingRight_ = true;
        swipeStrength_ = swipeStrength;
    }
    if (input.GetMouseButtonDown(0)) TouchStarted = true;
}

}  // namespace Core
