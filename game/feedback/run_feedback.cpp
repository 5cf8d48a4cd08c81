/*
 * Raises floating texts when the character's rate or the coin balance changes, and swells parts of
 * a gate that is passed. OnStart stores the starting values and subscribes; OnRate and OnMoney
 * compare each new value with the stored one and may call Rise. Rise takes a kept text object or
 * builds one, starts its tweens and schedules its removal. One key links the texts built ahead,
 * those marked for keeping and those taken again. OnDestroy undoes the subscriptions.
 */
#include "game/feedback/run_feedback.hpp"

#include <cmath>
#include <memory>
#include <typeinfo>

#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/money_system.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/gate.hpp"

namespace Feedback {

void RunFeedback::Reflect(eng::TypeBuilder<RunFeedback>& t) {
    t.Field("eraUpText", &RunFeedback::eraUpText)
        .Field("eraDownText", &RunFeedback::eraDownText)
        .Field("coinText", &RunFeedback::coinText);
    t.Field("eraUpColor", &RunFeedback::eraUpColor)
        .Field("eraDownColor", &RunFeedback::eraDownColor)
        .Field("coinColor", &RunFeedback::coinColor);
    t.Field("outlineColor", &RunFeedback::outlineColor)
        .Field("outlineWidth", &RunFeedback::outlineWidth)
        .Field("fontSize", &RunFeedback::fontSize);
    t.Field("riseDistance", &RunFeedback::riseDistance)
        .Field("duration", &RunFeedback::duration)
        .Field("headHeight", &RunFeedback::headHeight);
    t.Field("minRateStep", &RunFeedback::minRateStep)
        .Field("gatePunch", &RunFeedback::gatePunch)
        .Field("gatePunchDuration", &RunFeedback::gatePunchDuration);
}

namespace {
// The world's key for floating texts that have risen and gone, kept for the next one.
const char FLOATING_TEXT_KEY = 0;
const char* const FLOATING_TEXT_NAME = "FloatingText";

// Texts built ahead and kept as gone ones would be (at most as many as the world keeps of
// a kind): made again like them when a text rises.
size_t MakeTextsAhead(eng::World& world, size_t count) {
    return world.MakeAhead(&FLOATING_TEXT_KEY, count, [&world] {
        auto o = std::make_unique<eng::SceneObject>(&world, FLOATING_TEXT_NAME);
        // The rectangle must come first and the text second: ReuseFloatingText rejects any other
        // order, and Rise reads the two by index.
        o->AddComponent<eng::RectTransform>();
        o->AddComponent<eng::Text>();
        return o;
    });
}
}  // namespace

void RunFeedback::OnStart() {
    madeAhead_ = MakeTextsAhead(GetWorld(), textsMadeAhead);
    player_ = eng::Ref<Core::Player>(GetWorld().FindObjectOfType<Core::Player>());
    if (player_) {
        // Read before subscribing, so the first event is measured against the rate at the start
        // and not against 0.
        lastRate_ = player_->EvolutionRate();
        player_->OnEvolutionRateChanged.Add(this, &RunFeedback::OnRate);
    }
    money_ = eng::Ref<Core::MoneySystem>(Core::MoneySystem::Instance());
    if (money_) {
        lastMoney_ = money_->Money();
        money_->OnMoneyChanged.Add(this, &RunFeedback::OnMoney);
    }
    // Gates are looked up only here, so one created later gets no punch. A gate with both a
    // "Panel" and a "Symbol" child gets two subscriptions, each with its own token.
    for (auto* gate : GetWorld().FindObjectsOfType<Core::Triggerables::Gate>()) {
        eng::Ref<eng::Transform> panel;
        for (eng::Transform* child : gate->GetTransform().Children())
            if (child->Object().Name() == "Panel" || child->Object().Name() == "Symbol") {
                // Copied into locals because the lambda captures values and not this component; a
                // later change to the fields does not reach gates already subscribed.
                float punch = gatePunch, time = gatePunchDuration;
                eng::Ref<eng::Transform> part(child);
                uint64_t token = gate->OnPassed.Add(
                    [part, punch, time] {
                        if (part) eng::Tween::PunchScale(*part, glm::vec3(punch), time, 6, 0.5f);
                    },
                    Life());
                gates_.push_back({eng::Ref<Core::Triggerables::Gate>(gate), token});
            }
    }
}

void RunFeedback::OnDestroy() {
    if (player_) player_->OnEvolutionRateChanged.Remove(this, &RunFeedback::OnRate);
    if (money_) money_->OnMoneyChanged.Remove(this, &RunFeedback::OnMoney);
    // A lambda has no method pointer to remove it by, hence the stored token. The gate itself may
    // already be gone, so its reference is tested first.
    for (auto& g : gates_)
        if (g.gate) g.gate->OnPassed.Remove(g.token);
    gates_.clear();
}

bool RunFeedback::Playing() const {
    auto* gm = Core::GameManager::Instance();
    return gm && gm->State() == Core::GameState::Playing;
}

// The stored rate moves on before the tests, so small steps never add up: ten drops of 0.01 raise
// nothing, while a single step of 0.07 passes the 0.02 threshold. Changes outside play also move
// it.
void RunFeedback::OnRate(float rate) {
    float step = rate - lastRate_;
    lastRate_ = rate;
    if (!Playing() || std::fabs(step) < minRateStep) return;
    if (step > 0)
        Rise(eraUpText, eraUpColor, -0.15f);
    else
        Rise(eraDownText, eraDownColor, -0.15f);
}

// A fall lowers the stored balance too, so 10, 4, 5 raises a text at 5. One event raises one text,
// however large the gain.
void RunFeedback::OnMoney(int money) {
    bool grew = money > lastMoney_;
    lastMoney_ = money;
    if (grew && Playing()) Rise(coinText, coinColor, 0.15f);
}

namespace {

// A floating text that has gone, made ready to rise again: its components given the
// fields of new ones, its object those of a new object, under the same parent and created
// again in the same order as a new one (the parent first, then the rectangle's OnCreate).
// Nothing when none is kept: a pickup otherwise builds an object, two components and
// their lists' entries each time.
eng::SceneObject* ReuseFloatingText(eng::World& world, eng::Transform& parent) {
    // Ownership is held here until Rejoin; each early return below destroys the object, and Rise
    // then builds a new one.
    std::unique_ptr<eng::SceneObject> o = world.TakeRetired(&FLOATING_TEXT_KEY);
    if (!o) return nullptr;
    auto& comps = o->Components();
    // Exact types are required because Rise casts both components without a check.
    if (comps.size() != 2 || typeid(*comps[0]) != typeid(eng::RectTransform) ||
        typeid(*comps[1]) != typeid(eng::Text))
        return nullptr;
    const eng::ClassInfo* rectInfo = eng::TypeRegistry::Global().Find<eng::RectTransform>();
    const eng::ClassInfo* textInfo = eng::TypeRegistry::Global().Find<eng::Text>();
    // Built once and used only as the source of default fields, so nothing may write to them.
    static eng::RectTransform freshRect;
    static eng::Text freshText;
    if (!rectInfo || !textInfo || !rectInfo->CopyFields(*comps[0], freshRect) ||
        !textInfo->CopyFields(*comps[1], freshText))
        return nullptr;
    if (o->Name() != FLOATING_TEXT_NAME) o->SetName(FLOATING_TEXT_NAME);
    if (o->Tag() != "Untagged") o->SetTag("Untagged");
    eng::Transform& t = o->GetTransform();
    t.SetLocalPosition(glm::vec3(0));
    t.SetLocalRotation(glm::quat(1, 0, 0, 0));
    t.SetLocalScale(glm::vec3(1));
    t.SetParent(&parent, false);
    return world.Rejoin(std::move(o));
}
}  // namespace

// A text that pops in at the character's head, rises and fades, then is gone.
void RunFeedback::Rise(const std::string& text, glm::vec4 colour, float sideways) {
    if (!player_) return;
    auto* canvas = Owner().GetComponent<eng::Canvas>();
    const float scale = canvas ? canvas->ScaleFactor() : 1;
    glm::vec3 at =
        eng::WorldToScreenPoint(player_->GetTransform().Position() + glm::vec3(0, headHeight, 0));
    // A point that is not in front of the camera has no usable screen position. Leaving here also
    // avoids taking a kept object for nothing.
    if (at.z <= 0) return;
    eng::SceneObject* o = ReuseFloatingText(GetWorld(), GetTransform());
    eng::RectTransform* rt = nullptr;
    eng::Text* label = nullptr;
    if (o) {
        rt = static_cast<eng::RectTransform*>(o->Components()[0].get());
        label = static_cast<eng::Text*>(o->Components()[1].get());
    } else {
        o = GetWorld().CreateObject(FLOATING_TEXT_NAME);
        o->GetTransform().SetParent(&GetTransform(), false);
        rt = o->AddComponent<eng::RectTransform>();
        label = o->AddComponent<eng::Text>();
    }
    // Done for reused and new objects alike, under the key that ReuseFloatingText takes from.
    GetWorld().KeepForReuse(o, &FLOATING_TEXT_KEY);
    rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
    rt->sizeDelta = {fontSize * 3, fontSize * 1.4f};
    label->text = text;
    label->fontSize = fontSize;
    label->color = colour;
    label->outlineColor = outlineColor;
    label->outlineWidth = outlineWidth;
    label->shadowColor = {0, 0, 0, 0.4f};
    // At font size 96 and scale 1, 0.15 shifts the text by 43.2 pixels: coins to the right, rate
    // steps to the left, so the two do not start on the same spot.
    o->GetTransform().SetPosition({at.x + sideways * fontSize * scale * 3, at.y, 0});
    eng::Tween::MoveY(o->GetTransform(), at.y + riseDistance * scale, duration);
    eng::Tween::PunchScale(o->GetTransform(), glm::vec3(0.4f), duration * 0.4f, 4, 0.5f);
    eng::Ref<eng::Text> ref(label);
    // Only alpha changes, and the cubic ease keeps the text readable for long: halfway through,
    // alpha is still 1 - 0.125 = 0.875.
    eng::Tween::Color(label->Life(), colour, glm::vec4(glm::vec3(colour), 0), duration,
                      [ref](glm::vec4 c) {
                          if (ref) ref->color = c;
                      })
        .SetEase(eng::Ease::InCubic);
    // The extra 0.05 seconds let the move and the fade finish before the object goes.
    GetWorld().DestroyAfter(o, duration + 0.05f);
}

}  // namespace Feedback
