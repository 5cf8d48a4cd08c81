// WinPopup: the panel of a won level; its button loads the next level.
#pragma once
#include "game/core/game_state.hpp"
#include "game/ui/popup_system/base_popup.hpp"

namespace UI::Popups {

class WinPopup : public PopupSystem::BasePopup {
public:
    void NextLevel();

    void OnCreate() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<WinPopup>& t) {
        ReflectPopup(t);
        t.Method("NextLevel", &WinPopup::NextLevel);
    }

private:
    void OnStateChanged(Core::GameState state);
};

}  // namespace UI::Popups
