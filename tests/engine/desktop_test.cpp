// The desktop loop on a real window: the application hooks and the input it feeds,
// driven by synthetic window-system events.
#ifdef ERADASH_HAS_DESKTOP
#include "engine/platform/sdl/desktop.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/input/input.hpp"
#include "engine/platform/sdl/threaded_gl.hpp"
#include "engine/render/render.hpp"
#include "tests/engine/missing_tool.hpp"
#include "tests/engine/private_display.hpp"

namespace {

void PushWindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<uint8_t>(id);
    SDL_PushEvent(&e);
}

Uint32 ComeBack(Uint32, void*) {
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    return 0;
}

// Plays the part of the window system and watches what the game is told.
class Probe : public eng::Component {
public:
    struct Note {
        bool paused;
        double gameTime;
        uint32_t ticks;
    };
    std::vector<Note> background;
    int quits = 0;
    int frames = 0;
    bool sawLeft = false, sawAfterRelease = false;
    glm::vec2 mouse{-1};

    void Update() override {
        ++frames;
        auto& input = GetWorld().Get<eng::Input>();
        if (frames == 3) {
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.sym = SDLK_LEFT;
            SDL_PushEvent(&key);
            SDL_Event click{};
            click.type = SDL_MOUSEBUTTONDOWN;
            click.button.button = SDL_BUTTON_LEFT;
            click.button.x = 10;
            click.button.y = 20;
            SDL_PushEvent(&click);
        }
        if (frames == 5) {
            sawLeft = input.GetKey(eng::Key::Left);
            mouse = input.MousePosition();
            // Away for a while: the way back comes from another thread, as the system's would.
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            SDL_AddTimer(300, ComeBack, nullptr);
        }
        if (background.size() == 2 && !sawAfterRelease) {
            // Keys held when the window lost focus were let go.
            sawAfterRelease = !input.GetKey(eng::Key::Left);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
    void OnBackground(bool paused) override {
        background.push_back({paused, GetWorld().time.time, SDL_GetTicks()});
    }
    void OnQuit() override { ++quits; }
};

TEST(Desktop, FocusLossPausesTheGameAndClosingQuits) {
    eng::test::PrivateDisplay display;
    std::string why;
    if (!display.Start(why)) ERADASH_MISSING_TOOL(why, ERADASH_INSTALL_XVFB);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();

    eng::World world;
    world.CreateObject("Camera")->AddComponent<eng::Camera>();
    auto* probe = world.CreateObject("Probe")->AddComponent<Probe>();
    eng::DesktopOptions options;
    options.windowSize = {128, 96};
    options.vsync = false;
    int code = eng::RunDesktop(world, options);
    SDL_QuitSubSystem(SDL_INIT_TIMER);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(probe->sawLeft);
    // Window points, y down from the top, arrive as pixels from the bottom.
    EXPECT_EQ(probe->mouse, glm::vec2(10, 96 - 20));
    ASSERT_EQ(probe->background.size(), 2u);
    EXPECT_TRUE(probe->background[0].paused);
    EXPECT_FALSE(probe->background[1].paused);
    EXPECT_GE(probe->background[1].ticks - probe->background[0].ticks, 250u);
    // The clock stood still while away (at most the frame that was under way).
    EXPECT_LT(probe->background[1].gameTime - probe->background[0].gameTime, 0.05);
    EXPECT_TRUE(probe->sawAfterRelease);
    EXPECT_EQ(probe->quits, 1);
    // The GL backend is gone with its context; the world is back on the null one.
    EXPECT_NE(dynamic_cast<eng::NullRenderBackend*>(&world.Get<eng::Renderer>().Backend()),
              nullptr);
}

TEST(Desktop, WindowSizesAreCheckedStrictly) {
    struct Case {
        const char* text;
        bool ok;
        glm::ivec2 size;
    };
    const Case cases[] = {
        {"540x960", true, {540, 960}}, {"1920X1080", true, {1920, 1080}},
        {"64x64", true, {64, 64}},     {"63x100", false, {}},
        {"100x20000", false, {}},      {"540", false, {}},
        {"540x960x2", false, {}},      {"540 960", false, {}},
        {"-540x960", false, {}},       {"", false, {}},
        {"540x960 ", false, {}},       {"axb", false, {}},
    };
    for (const auto& c : cases) {
        glm::ivec2 size{7, 7};
        EXPECT_EQ(eng::ParseWindowSize(c.text, size), c.ok) << c.text;
        EXPECT_EQ(size, c.ok ? c.size : glm::ivec2(7, 7)) << c.text;
    }
}

TEST(Desktop, AScreenshotRunMustHaveAnEnd) {
    eng::World world;
    eng::DesktopOptions options;
    options.screenshot = ::testing::TempDir() + "never.png";
    // Without --frames, a bot or a script nothing would ever take the picture.
    EXPECT_EQ(eng::RunDesktop(world, options), 2);
}

// The threaded GL request touches only what the player has not set, and leaves MESA_DEBUG
// as it found it once the context is made.
TEST(Desktop, TheThreadedGlRequestKeepsThePlayersOwnSettings) {
    using Env = std::optional<std::string>;
    auto get = [](const char* name) -> Env {
        const char* v = std::getenv(name);
        return v ? Env(v) : std::nullopt;
    };
    auto put = [](const char* name, const Env& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    };
    struct Case {
        Env glthread, debug;                  // the player's
        Env glthreadAfter, debugWhileMaking;  // the game's, while and after
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "true", "silent"},
        {"false", std::nullopt, "false", std::nullopt},
        {"true", std::nullopt, "true", std::nullopt},
        {std::nullopt, "flush", "true", "flush"},
        {"0", "silent", "0", "silent"},
    };
    const Env savedGlthread = get("mesa_glthread"), savedDebug = get("MESA_DEBUG");
    for (const auto& c : cases) {
        put("mesa_glthread", c.glthread);
        put("MESA_DEBUG", c.debug);
        {
            eng::ThreadedGlRequest request;
            EXPECT_EQ(get("mesa_glthread"), c.glthreadAfter);
            EXPECT_EQ(get("MESA_DEBUG"), c.debugWhileMaking);
            request.Done();
            EXPECT_EQ(get("MESA_DEBUG"), c.debug) << "after the context is made";
        }
        EXPECT_EQ(get("mesa_glthread"), c.glthreadAfter);
        EXPECT_EQ(get("MESA_DEBUG"), c.debug);
    }
    put("mesa_glthread", savedGlthread);
    put("MESA_DEBUG", savedDebug);
}

}  // namespace
#endif
