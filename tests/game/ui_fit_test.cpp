// Big labels stay on the screen of every portrait phone: the verdict through the whole
// of its punch, and the title of every popup. Measured on the pixels each label draws
// (the frame with the label against the frame without it) in the real game.
#ifdef ERADASH_HAS_DESKTOP
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/platform/pause.hpp"
#include "game/core/player.hpp"
#include "game/ui/popups/finish_popup.hpp"
#include "game/ui/popups/lose_popup.hpp"
#include "game/ui/popups/win_popup.hpp"
#include "tests/game/screen_fixture.hpp"

namespace {

using UI::PopupSystem::BasePopup;

struct Ink {
    int minX = -1, maxX = -1;
    int Width() const { return minX < 0 ? 0 : maxX - minX + 1; }
};

class LabelsFit : public eng::test::GlContext {
protected:
    // The columns `label` draws into: the frame drawn with only that text shown against
    // the frame drawn with none, at full opacity (a fading label is as wide as a shown one).
    Ink Measure(eng::World& world, eng::gl::GlRenderBackend& gl, eng::Text& label, int w, int h) {
        std::vector<eng::Text*> shown;
        for (eng::Text* t : world.FindObjectsOfType<eng::Text>())
            if (t->Enabled()) {
                t->SetEnabled(false);
                shown.push_back(t);
            }
        auto draw = [&] {
            world.Get<eng::UiSystem>().Layout();
            gl.Render(world);
            return gl.ReadPixels();
        };
        const std::vector<uint8_t> without = draw();
        const glm::vec4 colour = label.color;
        label.color.a = 1;
        label.SetEnabled(true);
        const std::vector<uint8_t> with = draw();
        label.color = colour;
        label.SetEnabled(false);
        for (eng::Text* t : shown) t->SetEnabled(true);
        world.Get<eng::UiSystem>().Layout();
        Ink ink;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t i =
                    (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
                int d = std::max({std::abs(with[i] - without[i]),
                                  std::abs(with[i + 1] - without[i + 1]),
                                  std::abs(with[i + 2] - without[i + 2])});
                if (d <= 12) continue;
                if (ink.minX < 0 || x < ink.minX) ink.minX = x;
                ink.maxX = std::max(ink.maxX, x);
            }
        return ink;
    }
};

eng::Text* TextNamed(eng::World& world, const std::string& name) {
    for (eng::Text* t : world.FindObjectsOfType<eng::Text>())
        if (t->Owner().Name() == name && t->Owner().ActiveInHierarchy() && !t->text.empty())
            return t;
    return nullptr;
}

// The ratios of the phones asked for: 540x960 (16:9), 360x800 (20:9), 1080x2340 (19.5:9,
// drawn at half size: the canvas follows the width, so only the ratio matters).
TEST_F(LabelsFit, TheVerdictAtItsWidestAndEveryPopupTitleStayOnAPortraitScreen) {
    const glm::ivec2 screens[] = {{540, 960}, {360, 800}, {540, 1170}};
    for (glm::ivec2 size : screens) {
        const int w = size.x, h = size.y;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        eng::test::Target target(w, h);
        ASSERT_TRUE(target.Complete());
        eng::test::BootedWorld booted(4, {w, h});
        eng::World& world = booted.world;
        ASSERT_TRUE(booted.boot.ok) << booted.boot.error;
        auto gl = std::make_unique<eng::gl::GlRenderBackend>(ERADASH_UI_ATLAS);
        ASSERT_TRUE(gl->FontError().empty()) << gl->FontError();
        gl->SetViewport({w, h});
        auto gated = std::make_unique<eng::test::GatedBackend>(std::move(gl));
        eng::gl::GlRenderBackend& backend = gated->Inner();
        world.Get<eng::Renderer>().SetBackend(std::move(gated));  // draws nothing by itself

        // The start screen.
        for (int i = 0;
             i < 60 * 8 && Core::GameManager::Instance()->State() != Core::GameState::Waiting; ++i)
            world.Frame(1 / 60.f);
        for (int i = 0; i < 30; ++i) world.Frame(1 / 60.f);
        std::map<std::string, Ink> titles;
        for (const char* name : {"LevelText", "TapToStart"})
            if (eng::Text* t = TextNamed(world, name))
                titles[name] = Measure(world, backend, *t, w, h);

        // Each verdict, measured on every frame of its punch that swells it past its rest.
        Core::Player* player = world.FindObjectOfType<Core::Player>();
        ASSERT_TRUE(player);
        UI::Popups::FinishPopup* finish = nullptr;
        BasePopup::OpenPopupAsync<UI::Popups::FinishPopup>([&](auto* p) { finish = p; });
        world.Frame(1 / 60.f);
        ASSERT_TRUE(finish && finish->messageText);
        eng::Text& verdict = *finish->messageText;
        for (Core::Mood mood : {Core::Mood::Love, Core::Mood::NotBad, Core::Mood::Sadness}) {
            player->OnEmotionsDisplayed.Raise(mood);
            const std::string text = verdict.text;
            SCOPED_TRACE(text);
            Ink widest, rest;
            float peakScale = 0;
            for (int frame = 0; frame < 50; ++frame) {
                world.Frame(1 / 60.f);
                float scale = verdict.GetTransform().LocalScale().x;
                if (scale <= 1.0f && frame < 49) continue;
                peakScale = std::max(peakScale, scale);
                Ink ink = Measure(world, backend, verdict, w, h);
                EXPECT_GT(ink.minX, 0) << "runs off the left edge at scale " << scale;
                EXPECT_LT(ink.maxX, w - 1) << "runs off the right edge at scale " << scale;
                if (ink.Width() > widest.Width()) widest = ink;
                if (frame == 49) rest = ink;
            }
            EXPECT_EQ(verdict.text, text) << "the verdict's text changed";
            EXPECT_GT(peakScale, 1.8f) << "the punch was not measured at its peak";
            // The punch still shows, and the verdict uses the screen at its widest.
            EXPECT_GT(widest.Width(), rest.Width() * 1.1)
                << "the punch no longer swells the verdict";
            EXPECT_GT(widest.Width(), w * 0.8);
            EXPECT_GT(rest.Width(), w * 0.3);
        }

        // The win and lose titles, and the pause.
        BasePopup::OpenPopupAsync<UI::Popups::WinPopup>();
        BasePopup::OpenPopupAsync<UI::Popups::LosePopup>();
        world.Frame(1 / 60.f);
        for (eng::Text* t : world.FindObjectsOfType<eng::Text>())
            if (t->Owner().Name() == "Title" && t->Owner().ActiveInHierarchy())
                titles[t->text] = Measure(world, backend, *t, w, h);
        {
            eng::PauseControl pause(world);
            pause.SetPaused(true);
            world.Get<eng::UiSystem>().Layout();
            for (const char* name : {"Title", "Hint"})
                for (eng::Text* t : world.FindObjectsOfType<eng::Text>())
                    if (t->Owner().Name() == name && t->Owner().GetTransform().Parent() &&
                        t->Owner().GetTransform().Parent()->Object().Name() == "Panel")
                        titles[t->text] = Measure(world, backend, *t, w, h);
            pause.SetPaused(false);
        }
        for (const char* expected :
             {"LevelText", "TapToStart", "LEVEL PASSED", "LEVEL FAILED", "PAUSED"})
            EXPECT_TRUE(titles.count(expected)) << "no " << expected << " to measure";
        for (const auto& [name, ink] : titles) {
            EXPECT_GT(ink.Width(), 0) << name << " draws nothing";
            EXPECT_GT(ink.minX, 0) << name << " runs off the left edge";
            EXPECT_LT(ink.maxX, w - 1) << name << " runs off the right edge";
        }
        world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
    }
}

}  // namespace

#endif
