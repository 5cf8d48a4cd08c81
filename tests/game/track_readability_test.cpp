// Gates anyone can tell apart: in a picture of the first gate pair ahead, the raising and
// the lowering panel differ in colour under normal vision and each colour deficiency,
// and each carries its symbol (a plus against a minus), big enough to read.
#ifdef ERADASH_HAS_DESKTOP
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "game/core/gate_parent.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/gate.hpp"
#include "tests/game/colour_difference.hpp"
#include "tests/game/screen_fixture.hpp"

namespace {

using eng::test::DeltaE2000;
using eng::test::Vision;

// Checks DeltaE2000 itself against known results, because the gate test below relies on its number
// when it demands a difference of 20. Each pair is measured in both orders, as the result must not
// depend on which colour comes first.
TEST(ColourDifference, MatchesThePublishedCiede2000TestPairs) {
    struct Case {
        glm::dvec3 a, b;
        double expected;
    };
    const Case cases[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(DeltaE2000(c.a, c.b), c.expected, 1e-4);
        EXPECT_NEAR(DeltaE2000(c.b, c.a), c.expected, 1e-4);
    }
}

// Plain screen-space values with no pointer to the gate, so a view taken while the game runs can
// still be used after Play has returned.
struct GateView {
    bool up = false;
    std::vector<glm::vec2> samples;  // screen points on the panel, clear of symbol and icon
    glm::vec2 symbolMin{0}, symbolMax{0};
};

glm::vec2 Screen(glm::vec3 world) { return glm::vec2(eng::WorldToScreenPoint(world)); }

// The two gates of the pair nearest ahead of the character that is at least `ahead`
// units away, when that pair is within `ahead` + 3.
std::vector<GateView> ViewGates(eng::World& world, float ahead) {
    auto players = world.FindObjectsOfType<Core::Player>();
    if (players.empty()) return {};
    const float z = players.front()->GetTransform().Position().z;
    std::vector<Core::Triggerables::Gate*> gates;
    for (auto* g : world.FindObjectsOfType<Core::Triggerables::Gate>())
        if (g->GetTransform().Position().z > z + ahead) gates.push_back(g);
    // Sorting by z puts the nearest pair in the first two places. Gates at equal z may come out in
    // either order, so callers must read `up` and not rely on the index.
    std::sort(gates.begin(), gates.end(), [](auto* a, auto* b) {
        return a->GetTransform().Position().z < b->GetTransform().Position().z;
    });
    // With `ahead` 8 and the character at z 20, gates at 28 or nearer were dropped above, and the
    // nearest one left must lie no further than 31.
    if (gates.empty() || gates.front()->GetTransform().Position().z > z + ahead + 3) return {};
    std::vector<GateView> views;
    for (size_t i = 0; i < std::min<size_t>(2, gates.size()); ++i) {
        auto& t = gates[i]->GetTransform();
        GateView v;
        v.up = gates[i]->Type() == Core::ClockType::Up;
        // Points in the gate's own space, near its left and right edges at two heights;
        // LocalToWorld applies the gate's position and turn before projection.
        for (glm::vec3 local : {glm::vec3(-0.95f, 0.4f, 0), glm::vec3(0.95f, 0.4f, 0),
                                glm::vec3(-0.95f, 2.1f, 0), glm::vec3(0.95f, 2.1f, 0)})
            v.samples.push_back(Screen(t.LocalToWorld() * glm::vec4(local, 1)));
        glm::vec2 a = Screen(t.LocalToWorld() * glm::vec4(-0.9f, 0.86f, -0.1f, 1));
        glm::vec2 b = Screen(t.LocalToWorld() * glm::vec4(0.9f, 2.5f, -0.1f, 1));
        // Projection can swap which corner has the smaller coordinate, so the box is put in order
        // here; the pixel loops that scan it run from min to max and would otherwise do nothing.
        v.symbolMin = glm::min(a, b);
        v.symbolMax = glm::max(a, b);
        views.push_back(v);
    }
    return views;
}

// Averages the 5 by 5 pixels around p, 25 in all, with channels scaled to 0..1, so one odd pixel
// cannot decide the colour.
glm::dvec3 PatchColour(const eng::test::Shot& shot, glm::vec2 p) {
    glm::dvec3 sum(0);
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx, ++n) {
            const uint8_t* c = shot.At(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy);
            sum += glm::dvec3(c[0], c[1], c[2]) / 255.0;
        }
    return sum / static_cast<double>(n);
}

class GateLook : public eng::test::GameScreen {};

TEST_F(GateLook, RaisingAndLoweringGatesDifferInColourUnderEveryVisionAndCarryTheirSymbols) {
    std::vector<GateView> views;
    auto shots = Play({{"gate", Core::GameState::Playing, 0.5f,
                        [](eng::World& w) {
                            auto v = ViewGates(w, 8);
                            return v.size() == 2 && v[0].samples[0].y > 100;
                        },
                        [&](eng::World& w, const eng::test::Shot&) { views = ViewGates(w, 8); }}});
    ASSERT_EQ(shots.size(), 1u);
    ASSERT_EQ(views.size(), 2u);
    ASSERT_NE(views[0].up, views[1].up)
        << "the pair ahead is not one raising and one lowering gate";
    const auto& shot = shots[0];
    glm::dvec3 colour[2] = {glm::dvec3(0), glm::dvec3(0)};
    for (int g = 0; g < 2; ++g) {
        // Four samples of 25 pixels each make one mean colour per gate, and the colour deficiency
        // is then simulated on that mean.
        for (glm::vec2 p : views[static_cast<size_t>(g)].samples) colour[g] += PatchColour(shot, p);
        colour[g] /= static_cast<double>(views[static_cast<size_t>(g)].samples.size());
    }
    for (Vision v :
         {Vision::Normal, Vision::Protanopia, Vision::Deuteranopia, Vision::Tritanopia}) {
        double d = DeltaE2000(eng::test::LinearToLab(eng::test::Simulate(colour[0], v)),
                              eng::test::LinearToLab(eng::test::Simulate(colour[1], v)));
        EXPECT_GE(d, 20) << eng::test::VisionName(v) << ": the panels differ by only " << d;
        std::printf("gate panels under %s: CIEDE2000 %.1f\n", eng::test::VisionName(v), d);
    }

    // The symbol: near-white pixels above the icon. A plus stands about as tall as it is
    // wide; a minus is a flat bar.
    for (const auto& view : views) {
        // The box starts inside out, with minimums above and maximums below any pixel, so the
        // first bright pixel sets all four sides.
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1, count = 0;
        for (int y = static_cast<int>(view.symbolMin.y); y <= static_cast<int>(view.symbolMax.y);
             ++y)
            for (int x = static_cast<int>(view.symbolMin.x);
                 x <= static_cast<int>(view.symbolMax.x); ++x) {
                const uint8_t* c = shot.At(x, y);
                // The darkest channel decides: 255, 240, 200 is skipped as tinted, while 230, 228,
                // 226 counts as near-white.
                if (std::min({c[0], c[1], c[2]}) < 225) continue;
                ++count;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y),
                y1 = std::max(y1, y);
            }
        const char* which = view.up ? "raising gate" : "lowering gate";
        // Must stop the test here: with no pixel found the box is still inside out and the
        // proportions below would mean nothing.
        ASSERT_GT(count, 40) << which << ": no symbol to see";
        // Both edges are inclusive, hence the + 1. A bar 60 wide and 12 high gives 0.2 and passes
        // as a minus; a plus 60 by 57 gives 0.95. A value from 0.45 to 0.7 fails for either
        // symbol.
        float aspect = static_cast<float>(y1 - y0 + 1) / static_cast<float>(x1 - x0 + 1);
        if (view.up)
            EXPECT_GT(aspect, 0.7f) << which << ": the plus is " << aspect << " as tall as wide";
        else
            EXPECT_LT(aspect, 0.45f) << which << ": the minus is " << aspect << " as tall as wide";
        // Big: at least a tenth of the screen's width across.
        EXPECT_GE(x1 - x0 + 1, shot.w / 10) << which;
    }
}

}  // namespace

#endif
