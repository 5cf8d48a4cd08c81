// Game time of one world, sampled once per frame. `deltaTime` follows the time scale;
// inside a fixed step it is the fixed step (0.02 s).
#pragma once
#include <cstdint>

namespace eng {

struct Time {
    float deltaTime = 0;          // scaled duration of this frame (or of the fixed step)
    float unscaledDeltaTime = 0;  // real duration of this frame, after the clamp
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maxDeltaTime = 0.1f;  // a longer frame (a hidden tab, a breakpoint) counts as this long
    double time = 0;            // scaled seconds since start
    double unscaledTime = 0;
    uint64_t frameCount = 0;
    bool inFixedStep = false;
};

}  // namespace eng
