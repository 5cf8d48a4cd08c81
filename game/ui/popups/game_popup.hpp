// GamePopup: the panel during the run: the level progress bar, the restart button and
// the haptics switch; it shows the evolution bar while it is open.
#pragma once
#include "engine/object/ref.hpp"
#include "game/core/game_state.hpp"
#include "game/ui/popup_system/base_popup.hpp"

namespace eng {
class Image;
}
namespace Core {
class Player;
class LevelManager;
}  // namespace Core

namespace UI {
class PlayerBarUI;
}

namespace UI::Popups {

class GamePopup : public PopupSystem::BasePopup {
public:
    void Restart();
    // Flips the haptics switch; switching on gives one selection tick.
    void ToggleVibrations();

    void OnCreate() override;
    void AfterFrame() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<GamePopup>& t) {
        ReflectPopup(t);
        t.Field("levelProgressBar", &GamePopup::levelProgressBar);
        t.Field("tapticNotEnabledImg", &GamePopup::tapticNotEnabledImg);
        t.Method("Restart", &GamePopup::Restart)
            .Method("ToggleVibrations", &GamePopup::ToggleVibrations);
    }

    eng::Ref<eng::Image> levelProgressBar;
    eng::Ref<eng::Image> tapticNotEnabledImg;

private:
    void OnStateChanged(Core::GameState state);
    void ShowPlayerBar(bool visible);

    eng::Ref<Core::LevelManager> levelManager;
    eng::Ref<PlayerBarUI> playerBarUI;
    eng::Ref<Core::Player> player;
};

}  // namespace UI::Popups
