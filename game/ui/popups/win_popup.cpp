/*
 * Passes the request to the game manager and keeps no state.
 */
#include "game/ui/popups/win_popup.hpp"

#include "game/core/game_manager.hpp"

namespace UI::Popups {

void WinPopup::NextLevel() { Core::GameManager::Instance()->NextLevel(); }

}  // namespace UI::Popups
