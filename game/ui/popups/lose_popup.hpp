// LosePopup: the panel of a lost level; its button plays the level again.
#pragma once
#include "game/core/game_state.hpp"
#include "game/ui/popup_system/base_popup.hpp"

namespace UI::Popups {

class LosePopup : public PopupSystem::BasePopup {
public:
    void Restart();

    void OnCreate() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<LosePopup>& t) {
        ReflectPopup(t);
        t.Method("Restart", &LosePopup::Restart);
    }

private:
    void OnStateChanged(Core::GameState state);
};

}  // namespace UI::Popups
