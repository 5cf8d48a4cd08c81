/*
 * The bar starts empty and then follows the player's evolution rate event. Each new rate replaces
 * the running pair of tweens, one for the fill and one for the colour, with a pair that starts
 * from the values on screen. Apart from that, the bar is turned to the main camera after every
 * frame.
 */
#include "game/ui/player_bar_ui.hpp"

#include "engine/loop/world.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/player.hpp"

namespace UI {

void PlayerBarUI::OnCreate() {
    mainCamera = eng::Ref<eng::Camera>(eng::Camera::Main());
    evolutionBarFill->SetFillAmount(0);
    player = eng::Ref<Core::Player>(GetWorld().FindObjectOfType<Core::Player>());
    canvas = eng::Ref<eng::Canvas>(Owner().GetComponent<eng::Canvas>());
    // The fill was just set to zero, so this gives the bar minColor before the first rate arrives.
    evolutionBarFill->color = ColorFor(evolutionBarFill->FillAmount());
}

void PlayerBarUI::OnStart() {
    player->OnEvolutionRateChanged.Add(this, &PlayerBarUI::UpdateEvolutionBar);
}

void PlayerBarUI::SetVisible(bool visible) { canvas->SetEnabled(visible); }

void PlayerBarUI::UpdateEvolutionBar(float newRate) {
    KillUpdateTwins();
    eng::Image& fill = *evolutionBarFill;
    // The tween callbacks run after this function has returned, so they capture this handle by
    // value and not the local reference.
    eng::Ref<eng::Image> img(&fill);
    updateBarTween = eng::Tween::Float(fill.Life(), fill.FillAmount(), newRate, updateBarDuration,
                                       [img](float v) { img->SetFillAmount(v); });
    // The target colour comes from the new rate, not the present fill: with the default colours a
    // rate of 0.5 aims at red 0.65, green 0.65, blue 0.35.
    lerpColorTween = eng::Tween::Color(fill.Life(), fill.color, ColorFor(newRate),
                                       updateBarDuration, [img](glm::vec4 c) { img->color = c; });
}

void PlayerBarUI::KillUpdateTwins() {
    // Both tweens start together with the same duration, so the fill tween's state stands for the
    // pair.
    if (!updateBarTween.IsActive()) return;
    // Stopped where they stand, so the next pair starts from what the bar shows.
    updateBarTween.Kill();
    updateBarTween = {};
    lerpColorTween.Kill();
    lerpColorTween = {};
}

void PlayerBarUI::AfterFrame() {
    eng::Transform& t = GetTransform();
    t.LookAt(mainCamera->GetTransform().Position());
    // The canvas's readable face is its back; turn it to the camera.
    t.Rotate(glm::vec3(0, 180, 0));
}

// The player may already be gone at teardown, so the handler is removed only if the reference
// still resolves.
void PlayerBarUI::OnDestroy() {
    if (Core::Player* p = player.Get())
        p->OnEvolutionRateChanged.Remove(this, &PlayerBarUI::UpdateEvolutionBar);
}

}  // namespace UI
