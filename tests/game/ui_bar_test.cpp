/*
 * Runs a small UI level in frames of fixed length and compares the bar's fill and colour with
 * values worked out from the default ease. A rate set on the player starts a fill tween and a
 * colour tween that end together; the expected numbers rest on a length of 0.4 seconds. A new rate
 * midway replaces both, starting from what is on screen. The last test moves the camera and checks
 * that the bar turns to it.
 */
#include <gtest/gtest.h>

#include "engine/render/render.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/player.hpp"
#include "game/ui/player_bar_ui.hpp"
#include "tests/game/ui_fixture.hpp"

using ui_test::UiWorld;

namespace {

struct BarWorld {
    BarWorld() {
        w.BuildLevel();
        w.Step(1.0f);  // the starting rate has been shown, if the bar heard it
        bar = w.Find<UI::PlayerBarUI>();
        player = w.Find<Core::Player>();
        fill = bar->evolutionBarFill.Get();
    }
    void Run(float seconds) {
        // Rounds to whole frames: 0.2 seconds gives 20.5, cut to 20 frames of 0.01. The added half
        // keeps a float just under a whole number from losing a frame.
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5f); ++i) w.world.Frame(0.01f);
    }
    float Eased(float t) const { return eng::ApplyEase(eng::DEFAULT_EASE, t); }
    void ExpectColor(glm::vec4 c) {
        glm::vec4 shown = fill->color;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(shown[i], c[i], 1e-4f) << "channel " << i;
    }
    UiWorld w;
    UI::PlayerBarUI* bar = nullptr;
    Core::Player* player = nullptr;
    eng::Image* fill = nullptr;
};

}  // namespace

TEST(UiBar, StartsEmptyInTheMinimumColour) {
    // A bare UiWorld, because BarWorld's constructor steps a whole second and the bar could leave
    // its initial state.
    UiWorld w;
    w.BuildLevel();
    auto* bar = w.Find<UI::PlayerBarUI>();
    EXPECT_EQ(bar->evolutionBarFill->FillAmount(), 0.0f);
    EXPECT_EQ(bar->evolutionBarFill->color, bar->minColor);
}

TEST(UiBar, ARateChangeTweensFillAndColourTogether) {
    BarWorld b;
    float f0 = b.fill->FillAmount();
    b.player->SetEvolutionRate(0.6f);
    b.Run(0.2f);
    // 0.2 of 0.4 seconds is half the tween, hence Eased(0.5); in the next test 0.1 seconds gives
    // Eased(0.25).
    EXPECT_NEAR(b.fill->FillAmount(), f0 + (0.6f - f0) * b.Eased(0.5f), 1e-4f);
    b.ExpectColor(b.bar->ColorFor(b.fill->FillAmount()));
    b.Run(0.2f);
    EXPECT_NEAR(b.fill->FillAmount(), 0.6f, 1e-6f);
    b.ExpectColor(b.bar->ColorFor(0.6f));
}

TEST(UiBar, ANewRateMidwayStopsThePairAndStartsFromWhatIsShown) {
    BarWorld b;
    float f0 = b.fill->FillAmount();
    b.player->SetEvolutionRate(0.9f);
    b.Run(0.1f);
    float f1 = b.fill->FillAmount();
    EXPECT_NEAR(f1, f0 + (0.9f - f0) * b.Eased(0.25f), 1e-4f);
    glm::vec4 c1 = b.fill->color;
    b.player->SetEvolutionRate(0.2f);
    b.Run(0.1f);
    EXPECT_NEAR(b.fill->FillAmount(), f1 + (0.2f - f1) * b.Eased(0.25f), 1e-4f);
    glm::vec4 target = b.bar->ColorFor(0.2f);
    EXPECT_NEAR(b.fill->color.r, c1.r + (target.r - c1.r) * b.Eased(0.25f), 1e-4f);
    // With the 0.1 already run, this completes the 0.4 seconds of the second pair.
    b.Run(0.3f);
    EXPECT_NEAR(b.fill->FillAmount(), 0.2f, 1e-6f);
    b.ExpectColor(target);
    b.Run(0.5f);  // the first pair, stopped, never comes back
    EXPECT_NEAR(b.fill->FillAmount(), 0.2f, 1e-6f);
}

TEST(UiBar, FacesTheCameraWhereverItGoes) {
    BarWorld b;
    eng::Camera* camera = eng::Camera::Main();
    ASSERT_NE(camera, nullptr);
    for (glm::vec3 at : {glm::vec3(0, 6, -8), glm::vec3(7, 3, 4), glm::vec3(-5, 10, -2)}) {
        camera->GetTransform().SetPosition(at);
        // One frame lets the bar turn to the new camera position before its direction is read.
        b.w.Frame();
        eng::Transform& t = b.bar->GetTransform();
        glm::vec3 toCamera = glm::normalize(camera->GetTransform().Position() - t.Position());
        // The readable face is the back of the canvas.
        EXPECT_NEAR(glm::dot(t.Forward(), toCamera), -1.0f, 1e-4f);
    }
}
