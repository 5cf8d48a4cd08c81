/*
 * Stores the balance when the run reaches Finish, takes it from the balance at Win, and after the
 * delay counts the gain up in the text.
 */
#include "game/feedback/reward_count_up.hpp"

#include <cmath>

#include "engine/object/scene_object.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/utils/util.hpp"

namespace Feedback {

void RewardCountUp::OnStart() {
    if (shownWith) shownWith->SetActive(false);
    if (auto* gm = Core::GameManager::Instance())
        gm->SubscribeToStateChange(this, &RewardCountUp::OnState);
}

void RewardCountUp::OnState(Core::GameState state) {
    auto* money = Core::MoneySystem::Instance();
    if (!money) return;
    if (state == Core::GameState::Finish) atFinish_ = money->Money();
    if (state != Core::GameState::Win) return;
    // With 120 coins at Finish and 420 at Win the reward is 300. With no gain the element hidden
    // in OnStart stays hidden.
    reward_ = money->Money() - atFinish_;
    if (reward_ <= 0) return;
    Utils::Util::Invoke(
        this, [this] { Count(); }, delay);
}

void RewardCountUp::Count() {
    if (shownWith) shownWith->SetActive(true);
    if (!text) return;
    // The callbacks hold the label by a Ref and test it, as it may go before the count ends; the
    // prefix is copied so they need nothing of this component.
    eng::Ref<eng::Text> label(text.Get());
    std::string prefix_ = prefix;
    int reward = reward_;
    label->text = prefix_ + "0";
    eng::Tween::Float(label->Life(), 0, static_cast<float>(reward), countDuration,
                      [label, prefix_](float v) {
                          if (label) label->text = prefix_ + std::to_string(std::lround(v));
                      })
        .OnComplete([label] {
            if (label)
                eng::Tween::PunchScale(label->GetTransform(), glm::vec3(0.3f), 0.35f, 5, 0.5f);
        });
}

}  // namespace Feedback
