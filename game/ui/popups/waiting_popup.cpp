#include "game/ui/popups/waiting_popup.hpp"

#include <string>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/input_controller.hpp"
#include "game/core/money_system.hpp"
#include "game/core/player.hpp"

namespace UI::Popups {

using Core::GameManager;
using Core::GameState;

void WaitingPopup::OnCreate() {
    // Registered first, so that a panel with broken contents still leaves with its state.
    GameManager::Instance()->OnStateChanged.Add(this, &WaitingPopup::OnStateChanged);
    player = eng::Ref<Core::Player>(GetWorld().FindObjectOfType<Core::Player>());
    inputController =
        eng::Ref<Core::InputController>(GetWorld().FindObjectOfType<Core::InputController>());
    levelText->text = "Level " + std::to_string(GameManager::Instance()->CurrentLevel);
    // Written once: the balance as it was when the panel opened.
    moneyText->text = std::to_string(Core::MoneySystem::Instance()->Money());
}

void WaitingPopup::Update() {
    if (inputController->TouchStarted) OnTap();
}

void WaitingPopup::OnTap() {
    GameManager* gm = GameManager::Instance();
    if (gm->State() != GameState::Playing) gm->SetState(GameState::Playing);
}

void WaitingPopup::ToggleMusic() {
    eng::Log::Warning(Name() + ": the music switch has no audio manager to reach");
}

void WaitingPopup::ToggleSfx() {
    eng::Log::Warning(Name() + ": the sound switch has no audio manager to reach");
}

void WaitingPopup::OnStateChanged(GameState) {
    GameManager::Instance()->OnStateChanged.Remove(this, &WaitingPopup::OnStateChanged);
    Close();
}

void WaitingPopup::OnDestroy() {
    if (GameManager* gm = GameManager::Registered())
        gm->OnStateChanged.Remove(this, &WaitingPopup::OnStateChanged);
}

}  // namespace UI::Popups
