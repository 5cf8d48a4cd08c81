/*
 * Keeps the chosen speed apart from the world's time scale, so a pause can write 0 there and a
 * resume can bring the speed back.
 */
#include "game/utils/game_timer.hpp"

#include "engine/loop/world.hpp"

namespace Utils {

void GameTimer::OnCreate() { currentTimeScale = DefaultTimeScale; }

void GameTimer::SwitchPaused(bool paused) {
    GetWorld().time.timeScale = paused ? 0.0f : static_cast<float>(currentTimeScale);
    paused_ = paused;
}

void GameTimer::ChangeTimeScale(int change) {
    currentTimeScale += change;
    // With limits 1 and 3, a step up from 3 stays at 3.
    if (currentTimeScale < minTimeScale)
        currentTimeScale = minTimeScale;
    else if (currentTimeScale > maxTimeScale)
        currentTimeScale = maxTimeScale;
    GetWorld().time.timeScale = static_cast<float>(currentTimeScale);
}

}  // namespace Utils
