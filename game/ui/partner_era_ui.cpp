/*
 * At start the label text is built once from the partner's form, and the authored alphas of both
 * labels are stored as their full strength. After each frame a single fade value moves towards one
 * during the start state and towards zero otherwise. That value drives both labels in opposite
 * directions, and the era label is then placed over the partner's head in screen space.
 */
#include "game/ui/partner_era_ui.hpp"

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/beloved.hpp"
#include "game/core/game_manager.hpp"
#include "game/ui/current_year_ui.hpp"

namespace UI {

void PartnerEraUI::OnStart() {
    beloved_ = eng::Ref<Core::Beloved>(GetWorld().FindObjectOfType<Core::Beloved>());
    if (label) labelAlpha_ = label->color.a;
    if (characterYear) yearAlpha_ = characterYear->color.a;
    std::string year;
    if (beloved_ && yearDisplay) {
        const auto form = beloved_->EvolutionForm();
        const auto& entries = yearDisplay->yearsByType;
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const YearByType& e) { return e.Form == form; });
        // The middle is size / 2 rounded down: four years give index 2, five also give index 2,
        // one gives index 0.
        if (it != entries.end() && !it->Years.empty())
            year = it->Years.at(it->Years.size() / 2);
        else
            eng::Log::Warning(Name() + ": the year display lists no years for the partner's form " +
                              std::to_string(static_cast<int>(form)));
    }
    // Without a year the heart alone still marks the partner as the one to reach.
    size_t mark = std::min(suffix.find_first_not_of(' '), suffix.size());
    // With no year the leading spaces are dropped. An empty or all-space suffix finds no mark,
    // which the min above turns into its length, so substr yields an empty string instead of
    // throwing.
    era_ = year.empty() ? suffix.substr(mark) : year + suffix;
    if (label) label->text = era_;
}

void PartnerEraUI::AfterFrame() {
    auto* gm = Core::GameManager::Instance();
    const bool intro = gm && gm->State() == Core::GameState::Start;
    // With a duration of 0.4 and a frame of 0.1 seconds the step is 0.25, so the swap takes four
    // frames; zero or less swaps in one.
    const float step = fadeDuration > 0 ? GetWorld().time.deltaTime / fadeDuration : 1;
    shown_ = std::clamp(shown_ + (intro ? step : -step), 0.0f, 1.0f);
    if (characterYear) characterYear->color.a = yearAlpha_ * (1 - shown_);
    if (!label) return;
    // The depth of -1 makes a missing partner count as one behind the camera, which hides the
    // label.
    glm::vec3 screen(0, 0, -1);
    if (beloved_)
        screen =
            eng::WorldToScreenPoint(beloved_->HeadPosition() + glm::vec3(0, heightAboveHead, 0));
    // Behind the camera there is no partner to stand over.
    label->color.a = screen.z > 0 ? labelAlpha_ * shown_ : 0;
    if (screen.z <= 0) return;
    // Kept whole on the screen: a partner framed close has its head near the top edge.
    float room = 0;
    if (auto* rt = label->Owner().GetComponent<eng::RectTransform>())
        room = rt->ScreenRect().Size().y;
    const glm::vec2 size = GetWorld().Get<eng::UiSystem>().ScreenSize();
    // On a screen 1000 high a label 100 high is held at 890 or below. The inner max keeps the
    // upper bound from going under zero, as clamp needs ordered bounds.
    screen.y = std::clamp(screen.y, 0.0f, std::max(size.y - room * 1.1f, 0.0f));
    label->GetTransform().SetPosition({screen.x, screen.y, 0});
}

}  // namespace UI
