// StatePopup: a panel that belongs to one state of the game and closes itself at the
// game's next change of state (the waiting, finish, win and lose panels).
#pragma once
#include "game/core/game_state.hpp"
#include "game/ui/popup_system/base_popup.hpp"

namespace UI::Popups {

class StatePopup : public PopupSystem::BasePopup {
public:
    // A panel that reads more on opening calls this first, so that one with broken
    // contents still leaves with its state.
    void OnCreate() override;
    void OnDestroy() override;

private:
    void OnStateChanged(Core::GameState state);
};

}  // namespace UI::Popups
