/*
 * Plays the finish screen by hand-driven frames: the verdict text, the emoji pairs with their
 * haptics, and the life of a single emoji. FinishWorld brings a level to Finish and keeps the
 * popup that opened, and raising the player's OnEmotionsDisplayed event then starts the show.
 * Tests set emojiCount before that raise and read the outcome from the live objects, the trace and
 * the haptic requests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/log/trace.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/player.hpp"
#include "game/ui/emoji_popup.hpp"
#include "game/ui/popups/finish_popup.hpp"
#include "tests/game/ui_fixture.hpp"

using Core::GameState;
using Core::Mood;
using ui_test::UiWorld;

namespace {

// A level at its finish, with the finish popup open.
struct FinishWorld {
    // The popup list has to be loaded before the state changes: only then does the popup exist as
    // soon as SetState returns, with no frame run before Find. A constructor can't use the ASSERT
    // macros, so a missing popup throws.
    FinishWorld() {
        w.BuildLevel();
        w.Settle();
        w.PreloadPopupList();
        w.SetState(GameState::Waiting);
        w.SetState(GameState::Playing);
        w.SetState(GameState::Finish);
        popup = w.Find<UI::Popups::FinishPopup>();
        if (!popup) throw std::runtime_error("no finish popup");
    }
    void Show(Mood mood) { w.Find<Core::Player>()->OnEmotionsDisplayed.Raise(mood); }
    eng::Text& Message() { return *popup->messageText; }
    int LiveEmojis() {
        return static_cast<int>(w.world.FindObjectsOfType<UI::EmojiPopup>().size());
    }

    UiWorld w;
    UI::Popups::FinishPopup* popup = nullptr;
};

class UiFinish : public ::testing::Test, public FinishWorld {};

}  // namespace

TEST(UiFinishVerdict, FadesInAndEmojisOfTheMoodComeInPairsWithOneLightImpulseEach) {
    struct Case {
        Mood mood;
        const char* verdict;
        std::set<std::string> sprites;
    };
    const Case cases[] = {
        {Mood::Love, "PERFECT!", {"heart", "kiss", "star"}},
        {Mood::NotBad, "NOT BAD!", {"smile", "wink", "star"}},
        {Mood::Sadness, "TOO BAD", {"sad", "cry", "angry"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        FinishWorld f;
        auto& w = f.w;
        auto* popup = f.popup;
        EXPECT_EQ(f.Message().color.a, 0.0f);
        // Counts pairs, not emojis: 3 gives 6 emojis and 3 light impulses.
        popup->emojiCount = 3;
        size_t hapticsBefore = w.world.haptics.Requests().size();
        eng::TraceCapture trace;
        double shownAt = w.world.time.time;
        f.Show(c.mood);
        EXPECT_EQ(f.Message().text, c.verdict);
        EXPECT_EQ(f.LiveEmojis(), 2);  // the first pair comes at once
        // One second in frames of 1/240, so that a spawn is at most about 4 ms late against its
        // planned time.
        for (int i = 0; i < 240; ++i) w.world.Frame(1.0f / 240);
        auto emojis = trace.Of("emoji");
        ASSERT_EQ(emojis.size(), 6u);
        for (size_t i = 0; i < emojis.size(); ++i) {
            double t = emojis[i]["t"].get<double>() - shownAt;
            // The integer division gives both emojis of a pair the same time: 0 and 1 at 0 s, 2
            // and 3 at 0.07 s, 4 and 5 at 0.14 s.
            EXPECT_NEAR(t, static_cast<double>(i / 2) * 0.07, 1.0 / 240 + 1e-6) << "emoji " << i;
        }
        for (auto* e : w.world.FindObjectsOfType<UI::EmojiPopup>())
            EXPECT_TRUE(c.sprites.count(e->emojiImage->sprite)) << e->emojiImage->sprite;
        int light = 0;
        for (size_t i = hapticsBefore; i < w.world.haptics.Requests().size(); ++i)
            if (w.world.haptics.Requests()[i].kind == eng::HapticKind::Light) ++light;
        EXPECT_EQ(light, 3);
        EXPECT_FLOAT_EQ(f.Message().color.a, 1.0f);
        EXPECT_NEAR(f.Message().GetTransform().LocalScale().x, 1.0f, 1e-4f);
        ASSERT_EQ(trace.Of("verdict").size(), 1u);
        EXPECT_EQ(trace.Of("verdict")[0]["text"], c.verdict);
    }
}

TEST_F(UiFinish, NoPairsShowOnlyTheVerdict) {
    popup->emojiCount = 0;
    size_t hapticsBefore = w.world.haptics.Requests().size();
    Show(Mood::Love);
    w.Step(0.5f);
    EXPECT_EQ(Message().text, "PERFECT!");
    EXPECT_EQ(LiveEmojis(), 0);
    EXPECT_EQ(w.world.haptics.Requests().size(), hapticsBefore);
}

TEST_F(UiFinish, ClosingOnTheNextStateTakesTheEmojisAndStopsTheSpawning) {
    // At 0.07 s between pairs, 100 pairs take almost 7 s, so the spawning is still under way when
    // the state changes after 0.3 s.
    popup->emojiCount = 100;
    Show(Mood::Sadness);
    w.Step(0.3f);
    EXPECT_GT(LiveEmojis(), 2);
    eng::TraceCapture trace;
    w.SetState(GameState::Lose);
    w.Step(0.5f);
    EXPECT_EQ(LiveEmojis(), 0);
    EXPECT_TRUE(trace.Of("emoji").empty());
    EXPECT_EQ(w.OpenPopups(), std::vector<std::string>{"LosePopup"});
}

TEST_F(UiFinish, EmojiDriftsSlowsAndIsCutOffMidFade) {
    popup->emojiCount = 1;
    Show(Mood::Love);
    auto emojis = w.world.FindObjectsOfType<UI::EmojiPopup>();
    ASSERT_EQ(emojis.size(), 2u);
    UI::EmojiPopup* e = emojis[0];
    // The emoji is destroyed during the loop below; this reference then turns false, where the
    // plain pointer would dangle.
    eng::Ref<UI::EmojiPopup> alive(e);
    glm::vec3 v0 = e->MoveVector();
    // Dividing by the configured speed leaves the random factor alone, and fabs drops the
    // direction, which may be left or right.
    float speedX = std::fabs(v0.x) / e->moveSpeed.x;
    EXPECT_GE(speedX, 0.25f);
    EXPECT_LE(speedX, 2.0f);
    EXPECT_EQ(v0.y, e->moveSpeed.y);
    // The two of a pair draw their own direction and speed.
    EXPECT_NE(emojis[0]->MoveVector().x, emojis[1]->MoveVector().x);

    glm::vec3 p0 = e->GetTransform().Position();
    const float dt = 1.0f / 100;
    w.world.Frame(dt);
    EXPECT_NEAR(e->GetTransform().Position().y - p0.y, v0.y * dt, 1e-3f);
    // The speed falls by 30% per second: a frame of 0.01 s leaves 0.997 of it.
    EXPECT_NEAR(e->MoveVector().y, v0.y * (1 - 0.3f * dt), 1e-3f);

    // Destroyed disappearTime after its creation, the fade (1.6 times as long) cut off.
    float life = e->disappearTime, fadeStart = e->startDisappearTime;
    float lastAlpha = 1;
    // Starts at dt because one frame has already run. The alpha is read before each frame, since
    // after the last one there is no emoji to read it from.
    for (float t = dt; t < life + 0.05f && alive; t += dt) {
        lastAlpha = alive->emojiImage->color.a;
        w.world.Frame(dt);
    }
    EXPECT_FALSE(alive);
    // The part of the fade that fits before destruction. With a life of 1 s and a fade from 0.5 s,
    // it would be 0.5 / 1.6, or about 0.31.
    float fadeShare = (life - fadeStart) / (1.6f * life);
    float expected = 1 - eng::ApplyEase(eng::DEFAULT_EASE, fadeShare);
    EXPECT_NEAR(lastAlpha, expected, 0.03f);
    EXPECT_GT(lastAlpha, 0.05f);
}
