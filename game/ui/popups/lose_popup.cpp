/*
 * Passes the restart to the game manager; closing stays with StatePopup.
 */
#include "game/ui/popups/lose_popup.hpp"

#include "game/core/game_manager.hpp"

namespace UI::Popups {

void LosePopup::Restart() { Core::GameManager::Instance()->Restart(); }

}  // namespace UI::Popups
