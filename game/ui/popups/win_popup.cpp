#include "game/ui/popups/win_popup.hpp"

#include "game/core/game_manager.hpp"

namespace UI::Popups {

using Core::GameManager;

void WinPopup::OnCreate() {
    GameManager::Instance()->OnStateChanged.Add(this, &WinPopup::OnStateChanged);
}

void WinPopup::NextLevel() { GameManager::Instance()->NextLevel(); }

void WinPopup::OnStateChanged(Core::GameState) {
    GameManager::Instance()->OnStateChanged.Remove(this, &WinPopup::OnStateChanged);
    Close();
}

void WinPopup::OnDestroy() {
    if (GameManager* gm = GameManager::Registered())
        gm->OnStateChanged.Remove(this, &WinPopup::OnStateChanged);
}

}  // namespace UI::Popups
