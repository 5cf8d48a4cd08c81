// Haptics on a phone's browser: short navigator.vibrate patterns, silently nothing where
// the browser has no vibration (desktop browsers, iOS).
#pragma once
#include <vector>

#include "engine/haptics/haptics.hpp"

namespace eng {

class WebHaptics : public HapticsBackend {
public:
    void Play(HapticKind kind) override;
    // Milliseconds on, off, on ... for one impulse.
    static std::vector<int> Pattern(HapticKind kind);
};

}  // namespace eng
