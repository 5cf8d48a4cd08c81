/*
 * Drives the game's states and taps through a small level and checks which popups are open, what
 * they show and what their buttons do. UiFlow starts every test from a settled level in Start.
 * PreloadPopupList decides the timing: once the list is loaded, a popup opens inside SetState
 * itself, otherwise it arrives in a later frame. Captures record only what happens during their
 * life, so they are created just before the action under test.
 */
#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/ui/player_bar_ui.hpp"
#include "game/ui/popups/game_popup.hpp"
#include "tests/game/ui_fixture.hpp"

using Core::GameState;
using Strings = std::vector<std::string>;
using ui_test::UiWorld;

namespace {

// The popup events of a trace, as "opened WaitingPopup", "closed WaitingPopup", ...
Strings PopupEvents(const eng::TraceCapture& trace) {
    Strings out;
    for (const auto& e : trace.Of("popup"))
        out.push_back(e["action"].get<std::string>() + " " + e["popup"].get<std::string>());
    return out;
}

class UiFlow : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. Starting in Start matters because
    // setting the current state again raises nothing.
    void SetUp() override {
        w.BuildLevel();
        w.Settle();
        ASSERT_EQ(w.State(), GameState::Start);
    }
    UiWorld w;
};

}  // namespace

TEST_F(UiFlow, EachStateChangeReplacesThePopupWithinTheSameRaise) {
    w.PreloadPopupList();
    eng::TraceCapture trace;
    w.SetState(GameState::Waiting);
    // Checked before a frame runs: the popup must be there when SetState returns.
    EXPECT_EQ(w.OpenPopups(), Strings{"WaitingPopup"});
    w.Frame();
    // The new popup was not told of the change that made it; the old one left in it.
    w.SetState(GameState::Playing);
    EXPECT_EQ(w.OpenPopups(), Strings{"GamePopup"});
    w.Frame();
    w.SetState(GameState::Finish);
    EXPECT_EQ(w.OpenPopups(), Strings{"FinishPopup"});
    w.Frame();
    w.SetState(GameState::Win);
    EXPECT_EQ(w.OpenPopups(), Strings{"WinPopup"});
    w.Frame();
    // The new popup opens before the old one closes, as both answer the same change. WinPopup has
    // no closing event because no change follows it.
    EXPECT_EQ(PopupEvents(trace),
              (Strings{"opened WaitingPopup", "opened GamePopup", "closed WaitingPopup",
                       "opened FinishPopup", "closed GamePopup", "opened WinPopup",
                       "closed FinishPopup"}));
}

TEST_F(UiFlow, StatesWithoutAPopupCloseTheOpenOneAndRepeatsDoNothing) {
    w.PreloadPopupList();
    w.SetState(GameState::Lose);
    w.Frame();
    w.SetState(GameState::Lose);  // not a change: nothing opens or closes
    EXPECT_EQ(w.OpenPopups(), Strings{"LosePopup"});
    w.SetState(GameState::Tutorial);
    w.Frame();
    EXPECT_TRUE(w.OpenPopups().empty());
    // Two changes with no frame between them: the popup opened by the first must still be closed
    // by the second.
    w.SetState(GameState::Waiting);
    w.SetState(GameState::Start);
    w.Frame();
    EXPECT_TRUE(w.OpenPopups().empty());
}

TEST_F(UiFlow, PopupsOpenedWhileTheListLoadsComeLateAndMissTheChangesMeanwhile) {
    // The list is deliberately not preloaded here, so both requests wait for it and are served by
    // the same frame, in the order they were made.
    w.SetState(GameState::Waiting);
    EXPECT_TRUE(w.OpenPopups().empty());
    w.SetState(GameState::Playing);
    EXPECT_TRUE(w.OpenPopups().empty());
    w.Frame();
    // Both were still loading when Playing came, so neither heard it.
    EXPECT_EQ(w.OpenPopups(), (Strings{"WaitingPopup", "GamePopup"}));
    w.Frame();
    // Now both popups are open and listening, so one change closes the two of them, and with the
    // list loaded FinishPopup comes at once.
    w.SetState(GameState::Finish);
    EXPECT_EQ(w.OpenPopups(), Strings{"FinishPopup"});
}

TEST_F(UiFlow, WaitingPopupShowsTheLevelAndTheBalanceOfItsOpeningAndTheFirstTouchStarts) {
    w.PreloadPopupList();
    Core::GameManager::Instance()->CurrentLevel = 3;
    Core::MoneySystem::Instance()->SetMoney(250);
    eng::TraceCapture opening;
    w.SetState(GameState::Waiting);
    // The balance changes after the opening, and the label must keep 250: it is filled once and
    // doesn't follow the money.
    Core::MoneySystem::Instance()->SetMoney(400);
    w.Frame();
    EXPECT_EQ(w.Named("LevelText")->GetComponent<eng::Text>()->text, "Level 3");
    EXPECT_EQ(w.Named("MoneyText")->GetComponent<eng::Text>()->text, "250");
    ASSERT_EQ(opening.Of("popup").size(), 1u);
    EXPECT_EQ(opening.Of("popup")[0]["level"], "Level 3");
    EXPECT_EQ(opening.Of("popup")[0]["money"], "250");

    eng::TraceCapture trace;
    // The finger is still down when the state is checked, so the press itself starts the level,
    // not the release.
    w.Input().FingerDown(0, {900, 1500});
    w.Frame();
    EXPECT_EQ(w.State(), GameState::Playing);
    EXPECT_EQ(w.OpenPopups(), Strings{"GamePopup"});
    w.Input().FingerUp(0, {900, 1500});
    w.Frame();
    w.Tap({300, 700});
    EXPECT_EQ(w.State(), GameState::Playing);
    // One state event over both touches shows that the later tap changed nothing, which the final
    // state alone could not tell.
    EXPECT_EQ(trace.Of("state").size(), 1u);
}

TEST_F(UiFlow, MusicAndSoundSwitchesFlipTheAudioWithoutStartingTheLevel) {
    w.PreloadPopupList();
    w.SetState(GameState::Waiting);
    w.Frame();
    Audio::AudioManager* audio = Audio::AudioManager::Instance();
    // The switches are compared with the values found here, so the test holds whichever way they
    // start.
    bool music = audio->MusicActive, sfx = audio->SfxActive;
    w.Tap(w.CenterOf("MusicButton"));
    EXPECT_EQ(audio->MusicActive, !music);
    // The off indicator is active when the music is now off, which is when it was on before the
    // tap.
    EXPECT_EQ(w.Named("MusicOff")->ActiveSelf(), music);
    w.Tap(w.CenterOf("SoundButton"));
    EXPECT_EQ(audio->SfxActive, !sfx);
    // The taps on the buttons must not also count as the touch that starts the level; the tap on
    // TapArea below must.
    EXPECT_EQ(w.State(), GameState::Waiting);
    w.Tap(w.CenterOf("MusicButton"));
    EXPECT_EQ(audio->MusicActive, music);
    w.Tap(w.CenterOf("TapArea"));
    EXPECT_EQ(w.State(), GameState::Playing);
}

TEST_F(UiFlow, HapticsButtonGivesOneTickOverTwoPressesAndItsIndicatorFollowsFromTheFirstPress) {
    w.PreloadPopupList();
    eng::Haptics& haptics = w.world.haptics;
    // Set before the popup opens, so that it opens with the switch off: the first press turns
    // haptics on, the second off.
    haptics.SetEnabled(false);
    w.SetState(GameState::Waiting);
    w.SetState(GameState::Playing);
    w.Frame();
    eng::SceneObject* indicator = w.Named("VibrationOff");
    ASSERT_NE(indicator, nullptr);
    EXPECT_FALSE(indicator->ActiveSelf());  // hidden though the switch is off

    size_t before = haptics.Requests().size();
    eng::LogCapture log;
    glm::vec2 button = w.CenterOf("VibrationButton");
    w.Tap(button);
    EXPECT_TRUE(haptics.Enabled());
    EXPECT_FALSE(indicator->ActiveSelf());
    EXPECT_TRUE(log.Contains("Is on: True"));
    w.Tap(button);
    EXPECT_FALSE(haptics.Enabled());
    EXPECT_TRUE(indicator->ActiveSelf());
    EXPECT_TRUE(log.Contains("Is on: False"));

    int selectionTicks = 0;
    // Counts from the size taken before the presses, and only requests that were really played, so
    // one refused while haptics are off is left out.
    for (size_t i = before; i < haptics.Requests().size(); ++i)
        if (haptics.Requests()[i].kind == eng::HapticKind::Selection &&
            haptics.Requests()[i].played)
            ++selectionTicks;
    EXPECT_EQ(selectionTicks, 1);
}

TEST_F(UiFlow, InGamePopupFollowsTheProgressAndShowsTheEvolutionBarWhileOpen) {
    w.PreloadPopupList();
    auto* bar = w.Find<UI::PlayerBarUI>();
    ASSERT_NE(bar, nullptr);
    auto* barCanvas = bar->Owner().GetComponent<eng::Canvas>();
    w.SetState(GameState::Waiting);
    w.SetState(GameState::Playing);
    EXPECT_TRUE(barCanvas->Enabled());
    eng::Image* fill = w.Find<UI::Popups::GamePopup>()->levelProgressBar.Get();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->FillAmount(), 0.0f);
    w.Step(1.0f);
    float progress = w.Find<Core::LevelManager>()->CurrentLevelProgress();
    // Without this the comparison below could pass with both values still at zero.
    EXPECT_GT(progress, 0.0f);
    EXPECT_FLOAT_EQ(fill->FillAmount(), progress);
    w.SetState(GameState::Lose);
    EXPECT_FALSE(barCanvas->Enabled());
    EXPECT_EQ(w.OpenPopups(), Strings{"LosePopup"});
}

// Its own worlds, one at a time: the services are one per run.
TEST(UiEndOfLevel, ButtonsLoadALevel) {
    struct Case {
        GameState state;
        const char* button;
        const char* method;
    };
    for (const Case& c : {Case{GameState::Win, "NextLevelButton", "NextLevel"},
                          Case{GameState::Lose, "RestartButton", "Restart"}}) {
        SCOPED_TRACE(c.button);
        UiWorld fresh;
        // Replaces the build list UiWorld sets up, so the button loads a small scene. It must be
        // in place before the tap, which starts the load.
        fresh.world.Scenes().SetBuildList({"scenes/ui_canvas_a.json"});
        fresh.BuildLevel();
        fresh.Settle();
        fresh.PreloadPopupList();
        fresh.SetState(c.state);
        fresh.Frame();
        eng::TraceCapture trace;
        fresh.Tap(fresh.CenterOf(c.button));
        // The tap only begins the load; the steps below give it time to finish, after which one
        // scene event is traced and the popup has gone with the old scene.
        EXPECT_TRUE(Core::GameManager::Instance()->Loading());
        auto presses = trace.Of("button");
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0]["button"], c.button);
        EXPECT_EQ(presses[0]["method"], c.method);
        fresh.Step(0.2f);
        EXPECT_EQ(trace.Of("scene").size(), 1u);
        EXPECT_TRUE(fresh.OpenPopups().empty());
    }
}
