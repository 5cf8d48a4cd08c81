/*
 * Writes each balance the money system reports into the text and, when it rose, punches the scale
 * of icon and text from the sizes read at start.
 */
#include "game/feedback/run_coin_counter.hpp"

#include <string>

#include "engine/object/scene_object.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/money_system.hpp"

namespace Feedback {

void RunCoinCounter::OnStart() {
    money_ = eng::Ref<Core::MoneySystem>(Core::MoneySystem::Instance());
    if (!money_) return;
    shown_ = money_->Money();
    if (icon) iconRest_ = icon->LocalScale();
    if (text) textRest_ = text->GetTransform().LocalScale();
    if (text) text->text = std::to_string(shown_);
    money_->OnMoneyChanged.Add(this, &RunCoinCounter::OnMoney);
}

void RunCoinCounter::OnDestroy() {
    if (money_) money_->OnMoneyChanged.Remove(this, &RunCoinCounter::OnMoney);
}

void RunCoinCounter::OnMoney(int money) {
    bool grew = money > shown_;
    // Moved on before the early return, so a drop lowers the base too: 50, 20, 25 pops at 25.
    shown_ = money;
    if (text) text->text = std::to_string(money);
    if (!grew) return;
    if (icon) Pop(*icon, iconRest_, iconPop_);
    if (text) Pop(text->GetTransform(), textRest_, textPop_);
}

void RunCoinCounter::Pop(eng::Transform& t, glm::vec3 rest, eng::TweenHandle& handle) {
    // Killed before the reset, or the old tween could write over the resting size.
    handle.Kill();
    t.SetLocalScale(rest);
    handle = eng::Tween::PunchScale(t, rest * punch, punchDuration, 5, 0.5f);
}

}  // namespace Feedback
