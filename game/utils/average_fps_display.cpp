/*
 * Refreshes two frame rate labels, each on its own countdown: an average over the whole run and a
 * rate taken from the latest frame. OnStart loads the countdowns and Update runs them down; both
 * results share the colour thresholds.
 */
#include "game/utils/average_fps_display.hpp"

#include <cmath>
#include <cstdio>

#include "engine/loop/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"

namespace Utils {

std::string AverageFpsDisplay::FormatF1(float value) {
    // The longest finite float needs 43 bytes here: sign, 39 digits, point, one decimal and
    // terminator.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(value));
    return buf;
}

void AverageFpsDisplay::OnStart() {
    if (eng::Text* label = levelName.Get())
        label->text = Core::GameManager::Instance()->CurrentSceneName;
    currentTimeToUpdateAverage = timeBeforeUpdateAverage;
    currentTimeToUpdateCurrent = timeBeforeUpdateCurrent;
}

void AverageFpsDisplay::Update() {
    const eng::Time& time = GetWorld().time;
    currentTimeToUpdateAverage -= time.deltaTime;
    currentTimeToUpdateCurrent -= time.deltaTime;
    // Reloading to the full interval drops any overshoot, so a long frame causes one refresh, not
    // several.
    if (currentTimeToUpdateAverage <= 0) {
        // Frames per second of game time since the start of the run.
        float avg = time.time > 0
                        ? static_cast<float>(static_cast<double>(time.frameCount) / time.time)
                        : 0.0f;
        UpdateTextColor(*averageFpsText, avg);
        averageFpsText->text = "Avg: " + FormatF1(avg);
        currentTimeToUpdateAverage = timeBeforeUpdateAverage;
    }
    if (currentTimeToUpdateCurrent <= 0) {
        // A frame of 0.02 s gives 50; a zero-length frame shows 0 instead of dividing by zero.
        float cur = time.unscaledDeltaTime > 0 ? 1.0f / time.unscaledDeltaTime : 0.0f;
        currentFpsText->text = "Cur: " + FormatF1(cur);
        UpdateTextColor(*currentFpsText, cur);
        currentTimeToUpdateCurrent = timeBeforeUpdateCurrent;
    }
}

// A limit belongs to the band above it: with 30 and 50, 29.9 is low, 30 average and 50 good.
void AverageFpsDisplay::UpdateTextColor(eng::Text& text, float fps) const {
    if (fps < lowFpsValue)
        text.color = lowFpsColor;
    else if (fps < averageFpsValue)
        text.color = averageFpsColor;
    else
        text.color = goodFpsColor;
}

}  // namespace Utils
