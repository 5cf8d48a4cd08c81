#include "game/ui/popups/game_popup.hpp"

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/ui/player_bar_ui.hpp"

namespace UI::Popups {

using Core::GameManager;
using Core::GameState;

void GamePopup::OnCreate() {
    GameManager::Instance()->OnStateChanged.Add(this, &GamePopup::OnStateChanged);
    eng::World& world = GetWorld();
    levelManager = eng::Ref<Core::LevelManager>(world.FindObjectOfType<Core::LevelManager>());
    playerBarUI = eng::Ref<PlayerBarUI>(world.FindObjectOfType<PlayerBarUI>());
    player = eng::Ref<Core::Player>(world.FindObjectOfType<Core::Player>());
    ShowPlayerBar(true);
    levelProgressBar->SetFillAmount(0);
    // Hidden whatever the switch says; it follows the switch from the first press on.
    tapticNotEnabledImg->Owner().SetActive(false);
}

void GamePopup::AfterFrame() {
    levelProgressBar->SetFillAmount(levelManager->CurrentLevelProgress());
}

void GamePopup::Restart() { GameManager::Instance()->Restart(); }

void GamePopup::ToggleVibrations() {
    eng::Haptics& haptics = GetWorld().haptics;
    haptics.SetEnabled(!haptics.Enabled());
    // The package plays it only while the switch is on: a tick when switching on.
    haptics.Play(eng::HapticKind::Selection);
    bool on = haptics.Enabled();
    tapticNotEnabledImg->Owner().SetActive(!on);
    eng::Log::Debug(std::string("Is on: ") + (on ? "True" : "False"));
}

void GamePopup::ShowPlayerBar(bool visible) {
    // The bar is a convenience of the run; a scene without one still plays.
    if (PlayerBarUI* bar = playerBarUI.Get())
        bar->SetVisible(visible);
    else
        eng::Log::Warning(Name() + ": there is no evolution bar to show");
}

void GamePopup::OnStateChanged(GameState) {
    GameManager::Instance()->OnStateChanged.Remove(this, &GamePopup::OnStateChanged);
    ShowPlayerBar(false);
    Close();
}

void GamePopup::OnDestroy() {
    if (GameManager* gm = GameManager::Registered())
        gm->OnStateChanged.Remove(this, &GamePopup::OnStateChanged);
}

}  // namespace UI::Popups
