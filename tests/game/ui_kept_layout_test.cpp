// The main canvas of a level in play keeps its layout: it sits under a parent and is put
// on the screen on every pass, and that must not count as a change. It is laid out whole
// only after a frame in which objects were made or freed (a "+1" rising, a coin's burst).
#include <gtest/gtest.h>

#include <functional>

#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "tests/game/booted_world.hpp"

namespace {

// The elements a layout of `canvas` places: everything under it but other canvases.
uint64_t ElementsOf(const eng::Transform& canvas) {
    std::function<uint64_t(const eng::Transform&)> count = [&](const eng::Transform& t) {
        uint64_t n = 1;
        for (const eng::Transform* c : t.Children())
            if (!c->Object().GetComponent<eng::Canvas>()) n += count(*c);
        return n;
    };
    return count(canvas);
}

TEST(KeptLayout, TheMainCanvasIsLaidOutWholeOnlyAfterTheTreesChange) {
    eng::test::BootedWorld booted(2, {540, 960});
    ASSERT_TRUE(booted.boot.ok) << booted.boot.error;
    booted.StartBot();
    eng::World& world = booted.world;
    eng::UiSystem& ui = world.Get<eng::UiSystem>();
    int playing = 0, whole = 0, wholeUnexplained = 0;
    uint64_t treeBefore = eng::SceneObject::TreeClock();
    bool treeChangedLastFrame = true;
    for (int frame = 0; frame < 60 * 30 && playing < 240; ++frame) {
        const uint64_t placed = ui.ElementsPlaced();
        world.Frame(1 / 60.f);
        const bool treeChanged = eng::SceneObject::TreeClock() != treeBefore;
        treeBefore = eng::SceneObject::TreeClock();
        auto* gm = Core::GameManager::Instance();
        eng::SceneObject* main = world.FindWithTag("MainCanvas");
        ASSERT_TRUE(gm && main);
        ASSERT_TRUE(main->GetTransform().Parent()) << "the case this test is for";
        if (gm->State() == Core::GameState::Playing) {
            ++playing;
            // A change after the layout of a frame shows in the next frame's layout.
            if (ui.ElementsPlaced() - placed >= ElementsOf(main->GetTransform())) {
                ++whole;
                if (!treeChanged && !treeChangedLastFrame) ++wholeUnexplained;
            }
        }
        treeChangedLastFrame = treeChanged;
    }
    ASSERT_EQ(playing, 240) << "the run never played long enough";
    EXPECT_EQ(wholeUnexplained, 0) << whole << " whole layouts in " << playing << " frames";
    EXPECT_LT(whole, playing / 2);
}

}  // namespace
