// Keys press the buttons of the panel on screen, as a tap on them would.
#include <gtest/gtest.h>

#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "game/ui/key_shortcut.hpp"
#include "game/ui/popup_system/base_popup.hpp"
#include "game/ui/ui_checks.hpp"
#include "tests/game/ui_fixture.hpp"

using Core::GameState;
using ui_test::UiWorld;

namespace {

// A fresh level with the popup of `state` open; one world at a time, since the services
// are one per run.
struct KeyWorld {
    // The order matters: the popup list is loaded before the state changes, so that the state's
    // popup can open without waiting for it, and the last frame lets the new panel settle before
    // keys arrive.
    explicit KeyWorld(GameState state) {
        w.world.Scenes().SetBuildList({"scenes/ui_canvas_a.json"});
        w.BuildLevel();
        w.Settle();
        w.PreloadPopupList();
        // Play is entered by way of Waiting, so the waiting panel has been on screen first. If it
        // still answered keys, the Playing cases with Space and Enter would report "OnTap".
        if (state == GameState::Playing) w.SetState(GameState::Waiting);
        w.SetState(state);
        w.Frame();
    }
    // The methods of the buttons pressed in the frame the keys went down.
    std::vector<std::string> Press(std::initializer_list<eng::Key> keys) {
        // The capture begins just before the keys go down, so earlier presses are left out. All
        // keys are down together for exactly one frame and are released after it.
        eng::TraceCapture trace;
        for (eng::Key k : keys) w.Input().KeyDown(k);
        w.Frame();
        for (eng::Key k : keys) w.Input().KeyUp(k);
        std::vector<std::string> methods;
        for (const auto& e : trace.Of("button")) methods.push_back(e["method"]);
        return methods;
    }
    UiWorld w;
};

}  // namespace

// The same key depends on the panel: R restarts in play and after a loss, but does nothing while
// waiting or after a win.
TEST(UiKeys, EachPanelsKeysPressItsButtonsAndNoOthers) {
    using eng::Key;
    struct Case {
        GameState state;
        Key key;
        const char* method;  // "" : nothing is pressed
    };
    const Case cases[] = {
        {GameState::Waiting, Key::Space, "OnTap"},
        {GameState::Waiting, Key::Enter, "OnTap"},
        {GameState::Waiting, Key::M, "ToggleMusic"},
        {GameState::Waiting, Key::S, "ToggleSfx"},
        {GameState::Waiting, Key::R, ""},
        {GameState::Waiting, Key::Up, ""},
        {GameState::Playing, Key::R, "Restart"},
        {GameState::Playing, Key::V, "ToggleVibrations"},
        {GameState::Playing, Key::Space, ""},  // never a restart in the middle of a run
        {GameState::Playing, Key::Enter, ""},
        {GameState::Win, Key::Space, "NextLevel"},
        {GameState::Win, Key::Enter, "NextLevel"},
        {GameState::Win, Key::N, "NextLevel"},
        {GameState::Win, Key::R, ""},
        {GameState::Lose, Key::Space, "Restart"},
        {GameState::Lose, Key::Enter, "Restart"},
        {GameState::Lose, Key::R, "Restart"},
        {GameState::Finish, Key::Enter, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(eng::EnumName(c.state) + " + " + eng::KeyName(c.key));
        // Each case gets its own world, since a press may change the state or start loading a
        // scene and would then disturb the next case.
        KeyWorld k(c.state);
        std::vector<std::string> pressed = k.Press({c.key});
        // This tests the first character, so the cases marked as pressing nothing take the else
        // branch. There front() is evaluated only when the expectation fails, that is, when the
        // list has an element.
        if (*c.method)
            EXPECT_EQ(pressed, std::vector<std::string>{c.method});
        else
            EXPECT_TRUE(pressed.empty()) << pressed.front();
    }
}

TEST(UiKeys, SpaceStartsTheRunAndEnterOnTheWinPanelLoadsTheNextLevel) {
    KeyWorld k(GameState::Waiting);
    k.Press({eng::Key::Space});
    EXPECT_EQ(k.w.State(), GameState::Playing);
    k.w.SetState(GameState::Finish);
    k.w.SetState(GameState::Win);
    k.w.Frame();
    // Both keys in one frame are one press: one load.
    eng::TraceCapture trace;
    EXPECT_EQ(k.Press({eng::Key::Enter, eng::Key::Space}).size(), 1u);
    EXPECT_TRUE(Core::GameManager::Instance()->Loading());
    // The load is only requested by the press. These 0.2 s let it happen, after which the state
    // has gone from Win back to Start and the trace holds a single scene entry.
    k.w.Step(0.2f);
    EXPECT_EQ(trace.Of("scene").size(), 1u);
    EXPECT_EQ(k.w.State(), GameState::Start);
}

// R is tried on one world with the popup hidden, then with the popup shown but its button
// disabled, and last with both restored. The last press shows that the two silent ones were due to
// those conditions and not to a shortcut that had stopped working.
TEST(UiKeys, AHiddenPanelOrAButtonThatCannotBePressedIgnoresItsKeys) {
    KeyWorld k(GameState::Lose);
    auto* popup = k.w.Find<UI::PopupSystem::BasePopup>();
    ASSERT_NE(popup, nullptr);
    popup->Toggle(false);
    EXPECT_TRUE(k.Press({eng::Key::R}).empty());
    popup->Toggle(true);
    k.w.Named("RestartButton")->GetComponent<eng::Button>()->interactable = false;
    EXPECT_TRUE(k.Press({eng::Key::R}).empty());
    k.w.Named("RestartButton")->GetComponent<eng::Button>()->interactable = true;
    EXPECT_EQ(k.Press({eng::Key::R}), std::vector<std::string>{"Restart"});
}

TEST(UiKeys, UnknownKeyNamesAndAShortcutWithoutAButtonAreReported) {
    UiWorld w;
    eng::LogCapture log;
    eng::BuildResult built = eng::BuildSceneDocument(w.world, eng::Json::parse(R"({"objects": [
        {"name": "Canvas", "components": {"Canvas": {}, "RectTransform": {}}, "children": [
          {"name": "Plain", "components": {"RectTransform": {}, "KeyShortcut": {"keys": ["Space"]}}},
          {"name": "Odd", "components": {"RectTransform": {}, "Image": {},
             "Button": {"method": ""}, "KeyShortcut": {"keys": ["Enter", "Jump"]}}}]}]})"),
                                                     "keys.json");
    // The builder accepts this document: an unknown key name and a missing button are found by
    // CheckUiData, not by the build.
    ASSERT_TRUE(built.Ok()) << built.problems.Report();
    eng::Problems problems;
    // The check has to come before Commit, which takes the build result by move.
    UI::CheckUiData(built, problems);
    std::string report = problems.Report();
    // One problem comes from each object: "Plain" has a shortcut but no button, and "Odd" has a
    // button but names the key "Jump". Its other key, Enter, is valid and is the one pressed at
    // the end.
    EXPECT_EQ(problems.Size(), 2u) << report;
    EXPECT_NE(report.find("no key is called \"Jump\""), std::string::npos) << report;
    EXPECT_NE(report.find("a key shortcut needs a button on its object"), std::string::npos)
        << report;
    // Played anyway (another content folder, not validated): the same, in the log, and the
    // good key still works.
    w.world.Commit(std::move(built), nullptr, nullptr);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "no key is called \"Jump\""));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "needs a button"));
    eng::TraceCapture trace;
    w.Input().KeyDown(eng::Key::Enter);
    w.Frame();
    EXPECT_EQ(trace.Of("button").size(), 1u);
}
