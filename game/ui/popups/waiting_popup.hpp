// WaitingPopup: the panel before the run, with the level number, the coin balance and
// the tap hint; the first touch starts the level.
#pragma once
#include "engine/object/ref.hpp"
#include "game/ui/popups/state_popup.hpp"

namespace eng {
class Text;
class Image;
}  // namespace eng
namespace Core {
class Player;
class InputController;
}  // namespace Core

namespace UI::Popups {

class WaitingPopup : public StatePopup {
public:
    // Starts the run, unless it is already running.
    void OnTap();
    // The music and sound switches of the panel.
    void ToggleMusic();
    void ToggleSfx();

    void OnCreate() override;
    void Update() override;

    static void Reflect(eng::TypeBuilder<WaitingPopup>& t) {
        ReflectPopup(t);
        t.Field("levelText", &WaitingPopup::levelText).Field("moneyText", &WaitingPopup::moneyText);
        t.Field("musicOffImg", &WaitingPopup::musicOffImg)
            .Field("sfxOffImg", &WaitingPopup::sfxOffImg);
        t.Method("OnTap", &WaitingPopup::OnTap).Method("ToggleMusic", &WaitingPopup::ToggleMusic);
        t.Method("ToggleSfx", &WaitingPopup::ToggleSfx);
    }

    eng::Ref<eng::Text> levelText;
    eng::Ref<eng::Text> moneyText;
    // Shown while the music or the sound is switched off (optional).
    eng::Ref<eng::Image> musicOffImg;
    eng::Ref<eng::Image> sfxOffImg;

protected:
    void DescribeForTrace(nlohmann::ordered_json& fields) const override;

private:
    void ShowSwitches();
    bool PressOnOwnSwitch();

    eng::Ref<Core::Player> player;
    eng::Ref<Core::InputController> inputController;
};

}  // namespace UI::Popups
