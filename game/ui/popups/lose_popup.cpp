#include "game/ui/popups/lose_popup.hpp"

#include "game/core/game_manager.hpp"

namespace UI::Popups {

using Core::GameManager;

void LosePopup::OnCreate() {
    GameManager::Instance()->OnStateChanged.Add(this, &LosePopup::OnStateChanged);
}

void LosePopup::Restart() { GameManager::Instance()->Restart(); }

void LosePopup::OnStateChanged(Core::GameState) {
    GameManager::Instance()->OnStateChanged.Remove(this, &LosePopup::OnStateChanged);
    Close();
}

void LosePopup::OnDestroy() {
    if (GameManager* gm = GameManager::Registered())
        gm->OnStateChanged.Remove(this, &LosePopup::OnStateChanged);
}

}  // namespace UI::Popups
