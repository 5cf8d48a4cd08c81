// GameUI: puts the popup of each game state on screen. It only opens popups; each state
// popup closes itself on the next state change.
#pragma once
#include <functional>

#include "engine/data/prefab.hpp"
#include "engine/object/ref.hpp"
#include "game/core/game_state.hpp"
#include "game/ui/popup_system/base_popup.hpp"

namespace eng {
class Canvas;
}
namespace Core {
class LevelManager;
}
namespace UI::Popups {
class WinPopup;
class LosePopup;
}  // namespace UI::Popups

namespace UI {

class GameUI : public eng::Component {
public:
    void OnStart() override;

    static void Reflect(eng::TypeBuilder<GameUI>& t) {
        t.Field("mainCanvas", &GameUI::mainCanvas).Field("winPopup", &GameUI::winPopup);
        t.Field("losePopup", &GameUI::losePopup);
    }

    eng::Ref<eng::Canvas> mainCanvas;
    eng::PrefabRef<Popups::WinPopup> winPopup;
    eng::PrefabRef<Popups::LosePopup> losePopup;

private:
    void OnStateChanged(Core::GameState state);
    template <class T>
    void OpenPopup(bool darkenBackground, std::function<void(T*)> onOpened);
    // Creates a popup from a template under mainCanvas, filling it exactly.
    PopupSystem::BasePopup* InstantiatePopupFromPrefab(
        const eng::PrefabRef<PopupSystem::BasePopup>& popupPrefab);

    eng::Ref<PopupSystem::BasePopup> lastOpened;
    eng::Ref<Core::LevelManager> levelManager;
};

}  // namespace UI
