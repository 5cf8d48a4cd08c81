#include "game/ui/popups/waiting_popup.hpp"

#include <string>

#include "engine/input/input.hpp"
#include "engine/loop/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/input_controller.hpp"
#include "game/core/money_system.hpp"
#include "game/core/player.hpp"

namespace UI::Popups {

using Core::GameManager;
using Core::GameState;

void WaitingPopup::OnCreate() {
    StatePopup::OnCreate();  // first: see there
    player = eng::Ref<Core::Player>(GetWorld().FindObjectOfType<Core::Player>());
    inputController =
        eng::Ref<Core::InputController>(GetWorld().FindObjectOfType<Core::InputController>());
    levelText->text = "Level " + std::to_string(GameManager::Instance()->CurrentLevel);
    // Written once: the balance as it was when the panel opened.
    moneyText->text = std::to_string(Core::MoneySystem::Instance()->Money());
    ShowSwitches();
}

void WaitingPopup::DescribeForTrace(nlohmann::ordered_json& fields) const {
    if (const eng::Text* t = levelText.Get()) fields["level"] = t->text;
    if (const eng::Text* t = moneyText.Get()) fields["money"] = t->text;
}

void WaitingPopup::Update() {
    if (inputController->TouchStarted && !PressOnOwnSwitch()) OnTap();
}

bool WaitingPopup::PressOnOwnSwitch() {
    // The music and sound switches sit on this panel: pressing them must not start the
    // level as well. Anywhere else (the tap area included) starts it.
    const eng::Input& input = GetWorld().Get<eng::Input>();
    glm::vec2 at = input.MousePosition();
    if (input.TouchCount() > 0 && input.GetTouch(0).phase == eng::TouchPhase::Began)
        at = input.GetTouch(0).position;
    eng::Button* button = GetWorld().Get<eng::UiSystem>().ButtonAt(at);
    return button && button->method != "OnTap" && button->GetTransform().IsChildOf(&GetTransform());
}

void WaitingPopup::OnTap() {
    GameManager* gm = GameManager::Instance();
    if (gm->State() != GameState::Playing) gm->SetState(GameState::Playing);
}

void WaitingPopup::ToggleMusic() {
    Audio::AudioManager* audio = Audio::AudioManager::Instance();
    audio->TurnMusicActive(!audio->MusicActive);
    ShowSwitches();
}

void WaitingPopup::ToggleSfx() {
    Audio::AudioManager* audio = Audio::AudioManager::Instance();
    audio->TurnSfxActive(!audio->SfxActive);
    ShowSwitches();
}

void WaitingPopup::ShowSwitches() {
    // Without an audio manager yet, both count as on (its defaults).
    Audio::AudioManager* audio = Audio::AudioManager::Registered();
    if (eng::Image* off = musicOffImg.Get()) off->Owner().SetActive(audio && !audio->MusicActive);
    if (eng::Image* off = sfxOffImg.Get()) off->Owner().SetActive(audio && !audio->SfxActive);
}

}  // namespace UI::Popups
