// What a player sees on a phone-sized screen: every label that matters stands out from
// what is around it (its outline, or the picture behind it), at the start, in play, at
// the verdict and on the win popup.
#ifdef ERADASH_HAS_DESKTOP
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/game/screen_fixture.hpp"

namespace {

using eng::test::Shot;

struct LabelMeasure {
    int fillPixels = 0;
    int ringPixels = 0;
    double contrast = 0;
};

// The label's own pixels are those close to its fill colour inside its rectangle that
// the text drew (they differ from the frame drawn without text); the pixels around them
// are those within 3 pixels of one that are not themselves fill.
// Their median luminance is what the fill must stand out from.
LabelMeasure Measure(const Shot& shot, const eng::UiDrawItem& item) {
    LabelMeasure m;
    const int x0 = std::max(0, static_cast<int>(item.rect.min.x) - 6);
    const int x1 = std::min(shot.w - 1, static_cast<int>(item.rect.max.x) + 6);
    const int y0 = std::max(0, static_cast<int>(item.rect.min.y) - 6);
    const int y1 = std::min(shot.h - 1, static_cast<int>(item.rect.max.y) + 6);
    if (x1 <= x0 || y1 <= y0) return m;
    const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
    const uint8_t fill[3] = {static_cast<uint8_t>(std::lround(item.color.r * 255)),
                             static_cast<uint8_t>(std::lround(item.color.g * 255)),
                             static_cast<uint8_t>(std::lround(item.color.b * 255))};
    std::vector<char> isFill(static_cast<size_t>(cw * ch), 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uint8_t* p = shot.At(x, y);
            int d = std::max(
                {std::abs(p[0] - fill[0]), std::abs(p[1] - fill[1]), std::abs(p[2] - fill[2])});
            const uint8_t* q = shot.At(x, y, /*withoutText=*/true);
            bool drawn = std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]),
                                   std::abs(p[2] - q[2])}) > 24;
            bool inside = item.rect.Contains({static_cast<float>(x), static_cast<float>(y)});
            if (d <= 20 && inside && drawn) {
                isFill[static_cast<size_t>((y - y0) * cw + (x - x0))] = 1;
                ++m.fillPixels;
            }
        }
    std::vector<double> ring;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (isFill[static_cast<size_t>((y - y0) * cw + (x - x0))]) continue;
            bool near = false;
            for (int dy = -3; dy <= 3 && !near; ++dy)
                for (int dx = -3; dx <= 3 && !near; ++dx) {
                    int xx = x + dx - x0, yy = y + dy - y0;
                    near = xx >= 0 && yy >= 0 && xx < cw && yy < ch &&
                           isFill[static_cast<size_t>(yy * cw + xx)];
                }
            if (near) ring.push_back(eng::test::Luminance(shot.At(x, y)));
        }
    m.ringPixels = static_cast<int>(ring.size());
    if (ring.empty()) return m;
    std::nth_element(ring.begin(), ring.begin() + static_cast<long>(ring.size() / 2), ring.end());
    m.contrast = eng::test::ContrastRatio(eng::test::Luminance(fill), ring[ring.size() / 2]);
    return m;
}

class UiReadability : public eng::test::GameScreen {};

TEST_F(UiReadability, LabelsStandOutOnTheStartPlayFinishAndWinScreens) {
    using Core::GameState;
    auto shots = Play({
        {"start", GameState::Waiting, 0.5f, nullptr, nullptr},
        {"play", GameState::Playing, 4.0f, nullptr, nullptr},
        {"finish", GameState::Finish, 3.0f, nullptr, nullptr},
        {"win", GameState::Win, 1.5f, nullptr, nullptr},
    });
    // The labels each screen must show, by object name.
    const std::map<std::string, std::set<std::string>> expected = {
        {"start", {"LevelText", "TapToStart", "MoneyText", "CurrentYear"}},
        {"play", {"CurrentYear"}},
        {"finish", {"MessageText"}},
        {"win", {"Title", "Label"}},
    };
    ASSERT_EQ(shots.size(), expected.size());
    for (const Shot& shot : shots) {
        std::set<std::string> seen;
        for (size_t i = 0; i < shot.ui.size(); ++i) {
            const auto& item = shot.ui[i];
            if (item.kind != eng::UiDrawItem::Kind::Text || item.text.empty() ||
                item.color.a < 0.9f)
                continue;
            const std::string& name = shot.names[i];
            if (!expected.at(shot.name).count(name)) continue;
            LabelMeasure m = Measure(shot, item);
            // A label whose fill shows in fewer pixels than a few letters is hidden.
            EXPECT_GT(m.fillPixels, 60) << shot.name << ": \"" << item.text << "\" does not show";
            EXPECT_GE(m.contrast, 3.0)
                << shot.name << ": \"" << item.text << "\" (" << name << ") stands out only "
                << m.contrast << ":1 over " << m.ringPixels << " pixels around it";
            seen.insert(name);
        }
        for (const auto& name : expected.at(shot.name))
            EXPECT_TRUE(seen.count(name)) << shot.name << ": no visible " << name;
    }
}

}  // namespace

#endif
