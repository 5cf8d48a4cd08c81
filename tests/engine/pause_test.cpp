// The player's pause and the platform's holds: one background hook per hold, the overlay
// only for the player's pause, and nothing held over it.
#include "engine/platform/pause.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/input/input.hpp"
#include "engine/log/trace.hpp"
#include "engine/ui/ui.hpp"

namespace {

struct Held : eng::Component {
    std::vector<bool> notes;
    void OnBackground(bool paused) override { notes.push_back(paused); }
};

struct PauseWorld {
    PauseWorld() {
        eng::RegisterUiEngineTypes();
        held = world.CreateObject("Probe")->AddComponent<Held>();
        world.Frame(1.0f / 60);
    }
    eng::SceneObject* Overlay() {
        for (auto& o : world.Objects())
            if (o->IsAlive() && !o->DestroyRequested() && o->Name() == "PauseOverlay")
                return o.get();
        return nullptr;
    }
    eng::World world;
    Held* held = nullptr;
};

}  // namespace

TEST(Pause, ThePauseAndTheWindowsHoldsMakeOneHoldTogether) {
    // p/P: pause on/off, a/A: away on/off; `notes` is what the components were told after
    // each step, `held` whether the game is held then.
    struct Case {
        const char* steps;
        std::vector<bool> notes;
        const char* held;
    };
    const Case cases[] = {
        {"pP", {true, false}, "10"},     {"paAP", {true, false}, "1110"},
        {"apPA", {true, false}, "1110"}, {"paPA", {true, false}, "1110"},
        {"ppPP", {true, false}, "1100"},  // repeats change nothing
        {"aA", {true, false}, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        PauseWorld w;
        eng::PauseControl hold(w.world);
        std::string held;
        for (const char* s = c.steps; *s; ++s) {
            if (*s == 'p' || *s == 'P') hold.SetPaused(*s == 'p');
            if (*s == 'a' || *s == 'A') hold.SetAway(*s == 'a');
            held += hold.Held() ? '1' : '0';
            // The overlay is the player's pause, whatever else holds the game.
            EXPECT_EQ(w.Overlay() != nullptr, hold.Paused());
        }
        EXPECT_EQ(w.held->notes, c.notes);
        EXPECT_EQ(held, c.held);
    }
}

TEST(Pause, EscapeAsksForItAndTheOverlaySaysHowToGoOnWhileKeysHeldAreLetGo) {
    PauseWorld w;
    eng::PauseControl hold(w.world);
    eng::Input& input = w.world.Get<eng::Input>();
    input.KeyDown(eng::Key::Left);
    w.world.Frame(1.0f / 60);
    EXPECT_FALSE(hold.PauseAsked());
    input.KeyDown(eng::Key::Escape);
    w.world.Frame(1.0f / 60);
    ASSERT_TRUE(hold.PauseAsked());

    eng::TraceCapture trace;
    double before = w.world.time.time;
    hold.SetPaused(true);
    ASSERT_NE(w.Overlay(), nullptr);
    std::vector<std::string> texts;
    for (auto* t : w.Overlay()->GetComponentsInChildren<eng::Text>()) texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"PAUSED", "Tap or press a key to go on"}));
    // Drawn over everything else, without a frame: the clock does not move.
    hold.DrawStill();
    auto& drawn = w.world.Get<eng::UiSystem>().DrawList();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().text, "Tap or press a key to go on");
    EXPECT_EQ(w.world.time.time, before);

    hold.SetPaused(false);
    w.world.Frame(1.0f / 60);
    EXPECT_FALSE(input.GetKey(eng::Key::Left));  // let go when the game stopped
    EXPECT_EQ(w.Overlay(), nullptr);
    ASSERT_EQ(trace.Of("pause").size(), 2u);
    EXPECT_EQ(trace.Of("pause")[0]["paused"], true);
    EXPECT_EQ(trace.Of("pause")[1]["paused"], false);
}
