/*
 * Turns changes of the game state into popups. OnStart subscribes to the game manager, and from
 * then on each state that has a popup opens it through OpenPopup. A prefab can also be
 * instantiated directly under the main canvas, stretched to fill it.
 */
#include "game/ui/game_ui.hpp"

#include "engine/loop/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/level_manager.hpp"
#include "game/ui/opened_popups.hpp"
#include "game/ui/popups/finish_popup.hpp"
#include "game/ui/popups/game_popup.hpp"
#include "game/ui/popups/lose_popup.hpp"
#include "game/ui/popups/waiting_popup.hpp"
#include "game/ui/popups/win_popup.hpp"

namespace UI {

using Core::GameState;
using PopupSystem::BasePopup;

void GameUI::OnStart() {
    eng::World& world = GetWorld();
    // Whichever popup the scene already holds when the level starts; the reference is empty if
    // there is none.
    lastOpened = eng::Ref<BasePopup>(world.FindObjectOfType<BasePopup>());
    levelManager = eng::Ref<Core::LevelManager>(world.FindObjectOfType<Core::LevelManager>());
    // Recorded by the game manager, which drops it before the next level subscribes.
    Core::GameManager::Instance()->SubscribeToStateChange(this, &GameUI::OnStateChanged);
}

void GameUI::OnStateChanged(GameState state) {
    switch (state) {
        case GameState::Waiting:
            OpenPopup<Popups::WaitingPopup>(false, nullptr);
            break;
        case GameState::Playing:
            OpenPopup<Popups::GamePopup>(false, nullptr);
            break;
        case GameState::Finish:
            OpenPopup<Popups::FinishPopup>(false, nullptr);
            break;
        case GameState::Win:
            OpenPopup<Popups::WinPopup>(false, nullptr);
            break;
        case GameState::Lose:
            OpenPopup<Popups::LosePopup>(false, nullptr);
            break;
        // These states open nothing. They are named instead of left to a default, so that a
        // compiler can warn when a new state is not handled.
        case GameState::Start:
        case GameState::Tutorial:
            break;
    }
}

// Lists the popup types the state changes can open. It is not derived from the switch, so a popup
// added there must be added here too. The list is built on the first call and lives until the
// program ends, so the reference stays valid.
const std::vector<std::type_index>& OpenedPopups() {
    // The popups of OnStateChanged, in the same order.
    static const std::vector<std::type_index> opened = {
        typeid(Popups::WaitingPopup), typeid(Popups::GamePopup), typeid(Popups::FinishPopup),
        typeid(Popups::WinPopup), typeid(Popups::LosePopup)};
    return opened;
}

// Defined in this source file, so it can be instantiated only here, for the popup types used
// above.
template <class T>
void GameUI::OpenPopup(bool darkenBackground, std::function<void(T*)> onOpened) {
    BasePopup::OpenPopupAsync<T>(
        [onOpened](T* popup) {
            // The state changes pass nullptr, which makes an empty function; calling that would
            // throw.
            if (onOpened) onOpened(popup);
        },
        darkenBackground);
}

BasePopup* GameUI::InstantiatePopupFromPrefab(const eng::PrefabRef<BasePopup>& popupPrefab) {
    // Under the main canvas, at the origin and without rotation.
    eng::Placement at{&mainCanvas->GetTransform(), glm::vec3(0), glm::quat(1, 0, 0, 0)};
    BasePopup* popup = eng::Instantiate(popupPrefab, at);
    // The caller gets null when the prefab could not be instantiated, and must check for it.
    if (!popup) return nullptr;
    auto* rect = popup->Owner().GetComponent<eng::RectTransform>();
    // A prefab whose root has no RectTransform is given one, since the stretching to the canvas is
    // done through it.
    if (!rect) rect = popup->Owner().AddComponent<eng::RectTransform>();
    rect->FillParent();
    return popup;
}

}  // namespace UI
