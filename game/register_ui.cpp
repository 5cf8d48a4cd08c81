// Type registration and scene checks of the game's ui components.
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "engine/ui/ui.hpp"
#include "game/feedback/camera_shake.hpp"
#include "game/feedback/reward_count_up.hpp"
#include "game/feedback/run_coin_counter.hpp"
#include "game/feedback/run_feedback.hpp"
#include "game/feedback/screen_flash.hpp"
#include "game/feedback/sink_when_passed.hpp"
#include "game/feedback/time_zone_cue.hpp"
#include "game/game_types.hpp"
#include "game/ui/animated_finger_ui.hpp"
#include "game/ui/bar_target_marker.hpp"
#include "game/ui/current_year_ui.hpp"
#include "game/ui/emoji_popup.hpp"
#include "game/ui/game_ui.hpp"
#include "game/ui/key_shortcut.hpp"
#include "game/ui/partner_era_ui.hpp"
#include "game/ui/player_bar_ui.hpp"
#include "game/ui/popup_system/popup_list_so.hpp"
#include "game/ui/popups/finish_popup.hpp"
#include "game/ui/popups/game_popup.hpp"
#include "game/ui/popups/lose_popup.hpp"
#include "game/ui/popups/waiting_popup.hpp"
#include "game/ui/popups/win_popup.hpp"
#include "game/ui/ui_checks.hpp"
#include "game/utils/average_fps_display.hpp"
#include "game/utils/vibration_controller.hpp"

namespace Game {

// Puts the popups, the on-screen displays, the run feedback and two utilities into the registry.
// Each registered name repeats the namespace below Game with dots. It is a string of its own, so
// moving or renaming a class does not change it.
void RegisterUiTypes(eng::TypeRegistry& r) {
    // Brings in the engine's own ui types ahead of the game's. It takes no registry, so it does
    // not depend on the one passed in here.
    eng::RegisterUiEngineTypes();
    // The one data asset of this area, hence RegisterAsset; everything below it is a component and
    // goes through RegisterComponent.
    r.RegisterAsset<UI::PopupSystem::PopupListSO>("UI.PopupSystem.PopupListSO");
    r.RegisterComponent<UI::GameUI>("UI.GameUI");
    r.RegisterComponent<UI::Popups::WaitingPopup>("UI.Popups.WaitingPopup");
    r.RegisterComponent<UI::Popups::GamePopup>("UI.Popups.GamePopup");
    r.RegisterComponent<UI::Popups::WinPopup>("UI.Popups.WinPopup");
    r.RegisterComponent<UI::Popups::LosePopup>("UI.Popups.LosePopup");
    r.RegisterComponent<UI::Popups::FinishPopup>("UI.Popups.FinishPopup");
    r.RegisterComponent<UI::EmojiPopup>("UI.EmojiPopup");
    r.RegisterComponent<UI::PlayerBarUI>("UI.PlayerBarUI");
    r.RegisterComponent<UI::CurrentYearUI>("UI.CurrentYearUI");
    r.RegisterComponent<UI::PartnerEraUI>("UI.PartnerEraUI");
    r.RegisterComponent<UI::BarTargetMarker>("UI.BarTargetMarker");
    // The feedback types live in a namespace beside UI, not inside it, so their names begin with
    // Feedback.
    r.RegisterComponent<Feedback::RunFeedback>("Feedback.RunFeedback");
    r.RegisterComponent<Feedback::RunCoinCounter>("Feedback.RunCoinCounter");
    r.RegisterComponent<Feedback::RewardCountUp>("Feedback.RewardCountUp");
    r.RegisterComponent<Feedback::SinkWhenPassed>("Feedback.SinkWhenPassed");
    r.RegisterComponent<Feedback::CameraShake>("Feedback.CameraShake");
    r.RegisterComponent<Feedback::TimeZoneCue>("Feedback.TimeZoneCue");
    r.RegisterComponent<Feedback::ScreenFlash>("Feedback.ScreenFlash");
    // No header included above bears this type's name; its declaration comes in with one of the
    // other headers, so check for it before dropping an include that looks unneeded.
    r.RegisterComponent<Feedback::FlashOnPickup>("Feedback.FlashOnPickup");
    r.RegisterComponent<UI::AnimatedFingerUI>("UI.AnimatedFingerUI");
    r.RegisterComponent<UI::KeyShortcut>("UI.KeyShortcut");
    r.RegisterComponent<Utils::AverageFpsDisplay>("Utils.AverageFpsDisplay");
    r.RegisterComponent<Utils::VibrationController>("Utils.VibrationController");
}

// One function checks the data of the whole area. It is registered apart from the types, because
// it belongs to a world while the types belong to the registry.
void AddUiValidators(eng::World& world) { world.Scenes().AddValidator(UI::CheckUiData); }

}  // namespace Game
