// The real game drawn on a phone-shaped offscreen target: a level played by the bot,
// with pictures taken at moments named by game state, each with the UI draw list of its
// frame. Only the frames that are kept are drawn, so a whole level costs little more
// than a headless run.
#pragma once
#ifdef ERADASH_HAS_DESKTOP
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "tests/engine/gl_fixture.hpp"
#include "tests/game/booted_world.hpp"

namespace eng::test {

struct Shot {
    std::string name;
    std::vector<uint8_t> px;    // RGBA rows from the top
    std::vector<uint8_t> bare;  // the same frame drawn again without any text
    // The frame's draw list; `object` is cleared (the objects go on living and dying),
    // the name of each item's object is kept beside it.
    std::vector<UiDrawItem> ui;
    std::vector<std::string> names;
    int w = 0, h = 0;
    // Pixel at x, y with y up from the bottom row, as the UI counts.
    const uint8_t* At(int x, int yUp, bool withoutText = false) const {
        x = std::clamp(x, 0, w - 1);
        yUp = std::clamp(yUp, 0, h - 1);
        return &(withoutText ? bare
                             : px)[(static_cast<size_t>(h - 1 - yUp) * static_cast<size_t>(w) +
                                    static_cast<size_t>(x)) *
                                   4];
    }
};

struct Moment {
    std::string name;
    Core::GameState state;
    float after = 0;  // seconds of game time after the state began
    // Optional extra condition, checked each frame once the time has come.
    std::function<bool(World&)> when;
    // Called on the frame of the picture, before the world moves on.
    std::function<void(World&, const Shot&)> look;
};

// Draws only while `on`: the frames between pictures cost what a headless frame costs.
class GatedBackend : public RenderBackend {
public:
    explicit GatedBackend(std::unique_ptr<gl::GlRenderBackend> inner) : inner_(std::move(inner)) {}
    void Render(World& world) override {
        if (on) inner_->Render(world);
    }
    gl::GlRenderBackend& Inner() { return *inner_; }
    bool on = false;

private:
    std::unique_ptr<gl::GlRenderBackend> inner_;
};

class GameScreen : public GlContext {
protected:
    static constexpr int W = 540, H = 960;

    // Plays `scene` with the bot aiming for love and takes the pictures in order.
    std::vector<Shot> Play(std::vector<Moment> moments, const std::string& scene = "Level 1",
                           uint32_t seed = 7) {
        std::vector<Shot> shots;
        Target target(W, H);
        EXPECT_TRUE(target.Complete());
        BootedWorld booted(seed, {W, H}, scene);
        World& world = booted.world;
        EXPECT_TRUE(booted.boot.ok) << booted.boot.error;
        if (!booted.boot.ok) return shots;
        auto gl = std::make_unique<gl::GlRenderBackend>(ERADASH_UI_ATLAS);
        EXPECT_TRUE(gl->FontError().empty()) << gl->FontError();
        gl->SetViewport({W, H});
        auto gated = std::make_unique<GatedBackend>(std::move(gl));
        GatedBackend* backend = gated.get();
        world.Get<Renderer>().SetBackend(std::move(gated));
        booted.StartBot();

        size_t next = 0;
        Core::GameState last = Core::GameState::Start;
        double since = 0;
        for (int frame = 0; frame < 60 * 120 && next < moments.size(); ++frame) {
            const Moment& m = moments[next];
            auto* gm = Core::GameManager::Instance();
            bool due = gm && gm->State() == m.state && since + 1e-4 >= m.after &&
                       (!m.when || m.when(world));
            backend->on = due;
            world.Frame(1.0f / 60.0f);
            if (gm && gm->State() != last) {
                last = gm->State();
                since = 0;
            } else {
                since += 1.0 / 60.0;
            }
            if (!due) continue;
            Shot shot;
            shot.name = m.name;
            shot.w = W;
            shot.h = H;
            shot.px = backend->Inner().ReadPixels();
            shot.ui = world.Get<UiSystem>().DrawList();
            // The same frame again without its texts tells a label's own pixels from
            // a background that happens to share its colour.
            std::vector<Text*> hidden;
            for (Text* t : world.FindObjectsOfType<Text>())
                if (t->Enabled()) {
                    t->SetEnabled(false);
                    hidden.push_back(t);
                }
            world.Get<UiSystem>().Layout();
            backend->Inner().Render(world);
            shot.bare = backend->Inner().ReadPixels();
            for (Text* t : hidden) t->SetEnabled(true);
            world.Get<UiSystem>().Layout();
            if (m.look) m.look(world, shot);
            for (auto& item : shot.ui) {
                shot.names.push_back(item.object ? item.object->Name() : "");
                item.object = nullptr;
                item.canvas = nullptr;
            }
            shots.push_back(std::move(shot));
            ++next;
        }
        EXPECT_EQ(next, moments.size()) << "the run never reached every moment";
        world.Get<Renderer>().SetBackend(std::make_unique<NullRenderBackend>());
        return shots;
    }
};

// Relative luminance of an sRGB colour (0..255), as the contrast guidelines define it.
inline double Luminance(const uint8_t* c) {
    auto lin = [](uint8_t v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

inline double ContrastRatio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace eng::test

#endif
