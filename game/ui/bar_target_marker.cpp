/*
 * Works out once, at start, which of the bar's equal slices belongs to the partner's form, and
 * anchors the marker and the highlight to it. Later changes of form are not followed.
 */
#include "game/ui/bar_target_marker.hpp"

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/beloved.hpp"
#include "game/core/player.hpp"

namespace UI {

void BarTargetMarker::OnStart() {
    auto* beloved = GetWorld().FindObjectOfType<Core::Beloved>();
    auto* player = GetWorld().FindObjectOfType<Core::Player>();
    if (!beloved || !player || player->TotalFormCount() <= 0) {
        eng::Log::Warning(Name() + ": no partner or character to mark the target for");
        Owner().SetActive(false);
        return;
    }
    const float count = static_cast<float>(player->TotalFormCount());
    const float form = std::clamp(static_cast<float>(beloved->EvolutionForm()), 0.0f, count - 1);
    // The third of five forms (index 2) takes 0.4 to 0.6 of the bar, with the marker at 0.5.
    bandStart_ = form / count;
    bandEnd_ = (form + 1) / count;
    if (marker) {
        float mid = (bandStart_ + bandEnd_) / 2;
        marker->anchorMin.x = marker->anchorMax.x = mid;
        marker->anchoredPosition.x = 0;
        marker->Place();
    }
    if (band) {
        band->anchorMin.x = bandStart_;
        band->anchorMax.x = bandEnd_;
        // With no extra size or offset, the band spans exactly the stretch between its anchors.
        band->sizeDelta.x = 0;
        band->anchoredPosition.x = 0;
        band->Place();
    }
}

}  // namespace UI
