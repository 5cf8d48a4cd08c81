// VibrationController: an on/off flag for vibration that a scene may carry. The switch
// the player uses is the haptics package's own (see GamePopup::ToggleVibrations).
#pragma once
#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"

namespace Utils {

class VibrationController : public eng::Component {
public:
    // Named apart from Component::Enabled, which says whether the component runs.
    bool VibrationEnabled() const { return vibrationEnabled; }
    void SetVibrationEnabled(bool on) { vibrationEnabled = on; }
    // Leaves the impulses to the haptics package; nothing calls it.
    void Vibrate() {}

    static void Reflect(eng::TypeBuilder<VibrationController>& t) {
        t.Method("Vibrate", &VibrationController::Vibrate);
    }

private:
    bool vibrationEnabled = false;
};

}  // namespace Utils
