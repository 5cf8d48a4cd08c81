// The goal, taught: during the opening shot the partner's own era stands over the
// partner (and the character's year stays out of that shot); the evolution bar marks
// the partner's band. Played on shipped levels whose partners wait in different forms.
#include <gtest/gtest.h>

#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"
#include "game/boot.hpp"
#include "game/core/beloved.hpp"
#include "game/core/game_manager.hpp"
#include "game/ui/bar_target_marker.hpp"
#include "game/ui/current_year_ui.hpp"
#include "game/ui/partner_era_ui.hpp"

namespace {

TEST(GoalTaught, ThePartnersEraStandsOverThePartnerInTheOpeningShotAndTheBarMarksItsBand) {
    struct Case {
        const char* scene;
        const char* era;  // the middle year of the partner form's list, with the heart
        float bandStart;
    };
    const Case cases[] = {
        {"Level 1", "100 BC \u2665", 2.0f / 6},    // Classical
        {"Level 10", "1850 AD \u2665", 4.0f / 6},  // Gentleman
        {"Level 12", "500,000 BC \u2665", 0.0f},   // Ape
    };
    for (const auto& c : cases) {
        eng::LogCapture quiet;
        eng::World world;
        world.Get<eng::Input>().SetScreenSize({540, 960});
        auto boot = Game::Boot(world, c.scene);
        ASSERT_TRUE(boot.ok) << boot.error;
        for (int i = 0; i < 30; ++i) world.Frame(1 / 60.f);
        auto* era = world.FindObjectOfType<UI::PartnerEraUI>();
        auto* years = world.FindObjectOfType<UI::CurrentYearUI>();
        auto* beloved = world.FindObjectOfType<Core::Beloved>();
        ASSERT_TRUE(era && years && beloved) << c.scene;
        ASSERT_EQ(Core::GameManager::Instance()->State(), Core::GameState::Start);
        EXPECT_EQ(era->label->text, c.era) << c.scene;
        EXPECT_GT(era->label->color.a, 0.9f) << c.scene;
        EXPECT_EQ(years->yearText->color.a, 0) << c.scene << ": the character's year shows";
        // Over the partner: centred on it and above its head, inside the screen.
        glm::vec3 head = eng::WorldToScreenPoint(beloved->HeadPosition());
        eng::UiRect r = era->label->Owner().GetComponent<eng::RectTransform>()->ScreenRect();
        EXPECT_NEAR(r.Center().x, head.x, 2) << c.scene;
        EXPECT_GE(r.min.y, head.y - 1) << c.scene;
        EXPECT_LE(r.max.y, 960) << c.scene;

        auto* marker = world.FindObjectOfType<UI::BarTargetMarker>();
        ASSERT_TRUE(marker) << c.scene;
        EXPECT_NEAR(marker->BandStart(), c.bandStart, 1e-5) << c.scene;
        EXPECT_NEAR(marker->BandEnd(), c.bandStart + 1.0f / 6, 1e-5) << c.scene;
        EXPECT_NEAR(marker->marker->anchorMin.x, c.bandStart + 1.0f / 12, 1e-5) << c.scene;

        // Once the opening shot is over the era has gone and the character's year is back.
        while (Core::GameManager::Instance()->State() == Core::GameState::Start)
            world.Frame(1 / 60.f);
        for (int i = 0; i < 40; ++i) world.Frame(1 / 60.f);
        EXPECT_EQ(era->label->color.a, 0) << c.scene;
        EXPECT_GT(years->yearText->color.a, 0.9f) << c.scene;
    }
}

TEST(GoalTaught, APartnerFormWithoutYearsShowsTheHeartAloneAndSaysWhy) {
    eng::LogCapture log;
    eng::World world;
    auto boot = Game::Boot(world, "Level 1");
    ASSERT_TRUE(boot.ok) << boot.error;
    auto* years = world.FindObjectOfType<UI::CurrentYearUI>();
    ASSERT_TRUE(years);
    // The Classical years go missing from the list the era is read from.
    for (auto& entry : years->yearsByType)
        if (entry.Form == Core::EvolutionForm::Classical) entry.Years.clear();
    world.Frame(1 / 60.f);
    auto* era = world.FindObjectOfType<UI::PartnerEraUI>();
    ASSERT_TRUE(era);
    EXPECT_EQ(era->label->text, "\u2665");
    EXPECT_TRUE(log.Contains("no years for the partner's form"));
}

}  // namespace
