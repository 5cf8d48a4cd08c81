// The cues of the track on screen and in the ears: the edge glow and the ticking inside a
// time zone, and the flash of a clock or a bomb taken. Built from the real main canvas and
// the real track prefabs, with the character moved by hand.
#include <gtest/gtest.h>

#include <functional>

#include "engine/audio/audio_source.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/core/triggerables/clock.hpp"
#include "game/feedback/camera_shake.hpp"
#include "game/feedback/screen_flash.hpp"
#include "game/feedback/time_zone_cue.hpp"
#include "tests/game/track_fixture.hpp"

using Core::GameState;
using Feedback::FlashLayer;

namespace {

class Cues : public tracktest::TrackWorld {
protected:
    // The sound desk, the main canvas, the given track objects and the character, playing.
    Core::Player* Play(const std::string& track) {
        Build(R"([{"prefab": "audio"}, {"prefab": "ui/main_canvas"})" +
              (track.empty() ? "" : ", " + track) + "]");
        Core::Player* p = SpawnPlayer();
        Core::GameManager::Instance()->SetState(GameState::Playing);
        Steps(2);
        return p;
    }
    template <class T>
    T& Find() {
        T* t = world->FindObjectOfType<T>();
        if (!t) throw std::runtime_error("the main canvas lost a component");
        return *t;
    }
    // The largest alpha among the Images of an overlay that would be drawn now.
    float Shown(const std::string& overlay) {
        world->Get<eng::UiSystem>().Layout();
        float most = 0;
        for (const auto& item : world->Get<eng::UiSystem>().DrawList()) {
            const eng::Transform* parent = item.object->GetTransform().Parent();
            if (item.kind == eng::UiDrawItem::Kind::Image &&
                (item.object->Name() == overlay || (parent && parent->Object().Name() == overlay)))
                most = std::max(most, item.color.a);
        }
        return most;
    }
};

constexpr const char* ZONE =
    R"({"prefab": "track/time_zone", "transform": {"position": [0, 0, 10]}})";

TEST_F(Cues, TheEdgesGlowAndAClockTicksOnlyWhileTheCharacterIsInAZone) {
    Core::Player* p = Play(ZONE);
    ASSERT_TRUE(p);
    auto& cue = Find<Feedback::TimeZoneCue>();
    MoveTo(p, {0, 0, 2}, 10);
    EXPECT_FALSE(cue.Inside());
    EXPECT_EQ(Shown("TimeZoneTint"), 0);
    EXPECT_FALSE(cue.Ticking());

    MoveTo(p, {0.5f, 0, 9}, 15);  // 0.3 s inside, past the fade in
    EXPECT_TRUE(cue.Inside());
    EXPECT_FLOAT_EQ(cue.Level(), 1);
    EXPECT_GT(Shown("TimeZoneTint"), 0.1f) << "no glow at the screen's edges";
    EXPECT_TRUE(cue.Ticking());
    const eng::AudioSource* tick = world->FindWithTag("MainCanvas")
                                       ->GetTransform()
                                       .Find("TimeZoneTick")
                                       ->Object()
                                       .GetComponent<eng::AudioSource>();
    ASSERT_TRUE(tick && tick->Clip());
    EXPECT_EQ(tick->Clip()->name, "time_tick");
    EXPECT_GT(tick->volume, 0);

    MoveTo(p, {0, 0, 16}, 1);  // out past the far edge
    EXPECT_FALSE(cue.Inside());
    EXPECT_FALSE(cue.Ticking()) << "the ticking goes on after the zone";
    EXPECT_GT(Shown("TimeZoneTint"), 0) << "the glow fades out rather than vanishing";
    Steps(15);  // the fade out is over
    EXPECT_EQ(Shown("TimeZoneTint"), 0);
}

// Whatever stops the ticking while the character is still inside; `undo` (when set) lets
// it tick again.
TEST_F(Cues, TheTickingStopsWithTheSoundOnAPauseAndWhenTheRunIsLost) {
    struct Case {
        const char* name;
        std::function<void(eng::World&, Core::Player&)> act, undo;
        bool paused;  // a held game runs no frame until it is let go
        bool glowStays;
    };
    auto audio = [] { return Audio::AudioManager::Registered(); };
    const Case cases[] = {
        {"sound switched off", [&](eng::World&, Core::Player&) { audio()->ToggleSfx(); },
         [&](eng::World&, Core::Player&) { audio()->ToggleSfx(); }, false, true},
        {"paused", [](eng::World& w, Core::Player&) { w.RaiseBackground(true); },
         [](eng::World& w, Core::Player&) { w.RaiseBackground(false); }, true, true},
        {"run lost", [](eng::World&, Core::Player& p) { p.Die(); }, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(1234);
        Core::Player* p = Play(ZONE);
        ASSERT_TRUE(p);
        auto& cue = Find<Feedback::TimeZoneCue>();
        MoveTo(p, {0, 0, 9}, 10);
        ASSERT_TRUE(cue.Ticking());
        c.act(*world, *p);
        if (!c.paused) {
            Steps(20);
            EXPECT_EQ(Shown("TimeZoneTint") > 0, c.glowStays);
        }
        EXPECT_FALSE(cue.Ticking());
        if (!c.undo) continue;
        c.undo(*world, *p);
        Steps(1);
        EXPECT_TRUE(cue.Ticking()) << "no ticking once it may sound again";
    }
}

// The cues only watch: a run through a zone and over a clock draws the same random
// numbers and ends on the same rate with them as without them.
TEST_F(Cues, LeaveTheRunAsItWouldBeWithoutThem) {
    auto run = [&](bool cues) {
        Reset(99);
        Core::Player* p =
            Play(std::string(ZONE) +
                 R"(, {"prefab": "track/clock_up", "transform": {"position": [0, 0, 20]}})");
        EXPECT_TRUE(p);
        if (!p) return std::pair{0.0f, 0.0f};
        if (!cues) {
            Find<Feedback::TimeZoneCue>().SetEnabled(false);
            Find<Feedback::ScreenFlash>().SetEnabled(false);
            for (auto* f : world->FindObjectsOfType<Feedback::FlashOnPickup>())
                f->SetEnabled(false);
        }
        for (float z = 2; z < 24; z += 0.1f) MoveTo(p, {0, 0, z}, 1);
        return std::pair{p->EvolutionRate(), world->random.Range(0.0f, 1.0f)};
    };
    auto with = run(true), without = run(false);
    EXPECT_EQ(with.first, without.first);
    EXPECT_EQ(with.second, without.second);
}

TEST_F(Cues, ATakenClockFlashesTheEdgesInItsColourAndABombTheWholeScreen) {
    struct Case {
        const char* prefab;
        FlashLayer layer;
        const char* overlay;
        std::function<bool(glm::vec3)> hue;
        const char* hueName;
    };
    const Case cases[] = {
        {"track/clock_up", FlashLayer::Edges, "EdgeFlash",
         [](glm::vec3 c) { return c.b > 0.8f && c.r < 0.4f; }, "blue"},
        {"track/clock_down", FlashLayer::Edges, "EdgeFlash",
         [](glm::vec3 c) { return c.r > 0.8f && c.b < 0.3f && c.g > 0.3f; }, "orange"},
        {"track/bomb", FlashLayer::Full, "FullFlash",
         [](glm::vec3 c) { return c.r > 0.8f && c.g > 0.7f; }, "light"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefab);
        Reset(1234);
        Core::Player* p = Play(std::string(R"({"prefab": ")") + c.prefab +
                               R"(", "transform": {"position": [0, 0, 10]}})");
        ASSERT_TRUE(p);
        auto& flash = Find<Feedback::ScreenFlash>();
        const FlashLayer other =
            c.layer == FlashLayer::Edges ? FlashLayer::Full : FlashLayer::Edges;
        MoveTo(p, {0, 0, 5}, 2);
        EXPECT_EQ(flash.Strength(c.layer), 0);
        EXPECT_EQ(Shown(c.overlay), 0);
        MoveTo(p, {0, 0, 10}, 1);  // taken
        EXPECT_GT(flash.Strength(c.layer), 0.5f);
        EXPECT_EQ(flash.Strength(other), 0);
        EXPECT_GT(Shown(c.overlay), 0.1f);
        world->Get<eng::UiSystem>().Layout();
        for (const auto& item : world->Get<eng::UiSystem>().DrawList())
            if (item.object->GetTransform().Parent() &&
                (item.object->Name() == c.overlay ||
                 item.object->GetTransform().Parent()->Object().Name() == c.overlay)) {
                EXPECT_TRUE(c.hue(glm::vec3(item.color))) << "the flash is not " << c.hueName;
                EXPECT_FALSE(item.raycastTarget) << "the flash would take the player's taps";
            }
        Steps(25);  // 0.5 s: every flash is over
        EXPECT_EQ(flash.Strength(c.layer), 0);
        EXPECT_EQ(Shown(c.overlay), 0);
    }
}

TEST_F(Cues, APickupClearedWithoutBeingTakenFlashesNothing) {
    Core::Player* p =
        Play(R"({"prefab": "track/clock_up", "transform": {"position": [0, 0, 10]}})");
    ASSERT_TRUE(p);
    auto* clock = world->FindObjectOfType<Core::Triggerables::Clock>();
    ASSERT_TRUE(clock);
    MoveTo(p, {2.5f, 0, 10}, 2);  // beside it
    world->Destroy(&clock->Owner());
    Steps(1);
    EXPECT_EQ(Find<Feedback::ScreenFlash>().Strength(FlashLayer::Edges), 0);
    EXPECT_EQ(Shown("EdgeFlash"), 0);
}

// The camera shakes when the character runs into a wall's side, once per bump, and not
// while it only runs beside the track's other objects.
TEST_F(Cues, BumpingAWallShakesTheCameraOncePerBump) {
    Core::Player* p = Play(
        R"({"prefab": "camera"}, {"prefab": "track/wall", "transform": {"position": [2, 0, 10]}})");
    ASSERT_TRUE(p);
    auto& shake = Find<Feedback::CameraShake>();
    MoveTo(p, {-1.5f, 0, 10}, 5);  // level with the wall, clear of it
    EXPECT_FALSE(shake.Shaking());
    MoveTo(p, {1.2f, 0, 10}, 2);  // against it
    EXPECT_TRUE(shake.Shaking()) << "a wall bump gives no shake";
    MoveTo(p, {1.2f, 0, 10}, 30);  // still pressed against it: the shake has run out
    EXPECT_FALSE(shake.Shaking()) << "pressing on a wall keeps the camera shaking";
    MoveTo(p, {-1.5f, 0, 10}, 5);
    MoveTo(p, {1.2f, 0, 10}, 2);
    EXPECT_TRUE(shake.Shaking()) << "a second bump gives no shake";
}

}  // namespace
