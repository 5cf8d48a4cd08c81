/*
 * Ties the panel to one game state: it subscribes on creation, and the first change unsubscribes
 * and closes it.
 */
#include "game/ui/popups/state_popup.hpp"

#include "game/core/game_manager.hpp"

namespace UI::Popups {

using Core::GameManager;

void StatePopup::OnCreate() {
    GameManager::Instance()->OnStateChanged.Add(this, &StatePopup::OnStateChanged);
}

void StatePopup::OnStateChanged(Core::GameState) {
    GameManager::Instance()->OnStateChanged.Remove(this, &StatePopup::OnStateChanged);
    Close();
}

void StatePopup::OnDestroy() {
    // Instance() could create a manager during teardown; Registered() only looks.
    if (GameManager* gm = GameManager::Registered())
        gm->OnStateChanged.Remove(this, &StatePopup::OnStateChanged);
}

}  // namespace UI::Popups
