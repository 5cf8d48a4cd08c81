/*
 * Sets the player's evolution rate and checks the year label that follows it: which year a rate
 * stands for, and how the label counts from the year shown to the new one. YearWorld rewrites the
 * fixture level so that a label such as "C1" tells both the form and the place in its list. The
 * tests then run frames until the count ends, or stop partway, and read the label, with a trace
 * capture where the order of the changes matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/log/trace.hpp"
#include "game/core/player.hpp"
#include "game/ui/current_year_ui.hpp"
#include "tests/game/ui_fixture.hpp"

using ui_test::UiWorld;

namespace {

// The fixture level with four years per form, named by form letter and place: A0..A3,
// C0..C3, L0..L3, K0..K3, G0..G3, H0..H3.
struct YearWorld {
    // The defaults belong together: a rate of 0.25 stands for C1, so the label starts on the year
    // of the starting rate. A test that changes one has to change the other to keep that.
    explicit YearWorld(float startingRate = 0.25f, const std::string& initialText = "C1") {
        eng::Json doc = ui_test::ReadFixture("level.json");
        eng::Json years = eng::Json::array();
        const char* forms[] = {"Ape", "CroMagnon", "Classical", "Knight", "Gentleman", "Hipster"};
        const char* letters = "ACLKGH";
        for (int f = 0; f < 6; ++f) {
            eng::Json list = eng::Json::array();
            for (int y = 0; y < 4; ++y)
                list.push_back(std::string(1, letters[f]) + std::to_string(y));
            years.push_back({{"Form", forms[f]}, {"Years", list}});
        }
        // The label belongs to the canvas prefab, so its data goes in through child overrides; the
        // player is an object of the document and is edited directly.
        for (auto& o : doc["objects"]) {
            if (o.value("prefab", "") == "ui/main_canvas")
                o["childOverrides"] = {{"CurrentYear",
                                        {{"override",
                                          {{"CurrentYearUI", {{"yearsByType", years}}},
                                           {"Text", {{"text", initialText}}}}}}}};
            if (o.value("name", "") == "Player")
                o["components"]["Player"]["startingEvolutionRate"] = startingRate;
        }
        w.Build(doc);
        w.Frame();
        year = w.Find<UI::CurrentYearUI>();
        player = w.Find<Core::Player>();
    }
    const std::string& Label() { return year->yearText->text; }
    // Runs until the count ends.
    void Finish() {
        // The limit of 600 frames, 3 s in all, keeps a count that never ends from hanging the
        // test.
        for (int i = 0; i < 600 && year->Counting(); ++i) w.world.Frame(1.0f / 200);
    }
    UiWorld w;
    UI::CurrentYearUI* year = nullptr;
    Core::Player* player = nullptr;
};

}  // namespace

TEST(UiYear, RateChoosesTheYearOfItsPlaceInTheFormsBandInSinglePrecision) {
    struct Case {
        float rate;
        const char* year;
    };
    // Each form has a sixth of the range, split into four years. For 0.3 the band starts at 1/6;
    // the remaining 0.1333 times 24 is 3.2, which is cut to index 3. The full rate 1.0 comes out
    // just below 4 and so stays on the last year, H3.
    const Case cases[] = {
        {0.25f, "C1"},  // 1.9999995 years into the band, not 2
        {0.3f, "C3"},   // 3.1999998
        {1.0f, "H3"},   // 3.9999971
        {0.2f, "C0"},   // 0.79999965
        {0.1f, "A2"},
        // Rounding puts these band starts just below the band: the first year is shown.
        {0.5f, "K0"},
        {std::nextafter(5.0f / 6.0f, 1.0f), "H0"},
    };
    // One world serves all cases, so each count starts from the previous case's year, and some run
    // backwards, as from H3 to C0.
    YearWorld y;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        y.player->SetEvolutionRate(c.rate);
        y.Finish();
        EXPECT_EQ(y.Label(), c.year);
        EXPECT_EQ(y.year->NewCurrent(), c.year);
    }
}

TEST(UiYear, CountsThroughEveryYearBetweenOnePerStep) {
    YearWorld y;
    y.Finish();
    ASSERT_EQ(y.Label(), "C1");  // position 5 of all years
    const float dt = 1.0f / 400;
    double start = y.w.world.time.time;
    eng::TraceCapture trace;
    y.player->SetEvolutionRate(0.51f);  // K0, position 12
    std::vector<std::pair<double, std::string>> shown{{0.0, y.Label()}};
    double endedAt = -1;
    for (int i = 0; i < 400; ++i) {
        y.w.world.Frame(dt);
        if (y.Label() != shown.back().second)
            shown.emplace_back(y.w.world.time.time - start, y.Label());
        if (endedAt < 0 && !y.year->Counting()) endedAt = y.w.world.time.time - start;
    }
    const char* expected[] = {"C1", "C2", "C3", "L0", "L1", "L2", "L3", "K0"};
    ASSERT_EQ(shown.size(), 8u);
    for (size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k].second, expected[k]);
        // A step takes 0.075 s. The label can change only when a frame runs, so it may be up to
        // one frame late.
        EXPECT_NEAR(shown[k].first, 0.075 * static_cast<double>(k), dt + 1e-6);
    }
    // K0 appears at the seventh step, after 0.525 s, and the count ends one step later, at 0.6 s.
    EXPECT_NEAR(endedAt, 0.6, dt + 1e-6);
    // The trace has each change of the label, once: not the first write of the year shown.
    std::vector<std::string> traced;
    for (const auto& e : trace.Of("year")) traced.push_back(e["year"]);
    EXPECT_EQ(traced, std::vector<std::string>(expected + 1, expected + 8));
}

TEST(UiYear, ANewYearDuringACountJumpsThereAtOnce) {
    YearWorld y;
    y.Finish();
    // This rate stands for H2, seventeen years after C1, so the count is still far from done after
    // 0.3 s.
    y.player->SetEvolutionRate(0.95f);
    y.w.Step(0.3f);
    ASSERT_TRUE(y.year->Counting());
    ASSERT_EQ(y.Label(), "L0");
    eng::TraceCapture trace;
    y.player->SetEvolutionRate(0.3f);
    // No frame has run since the rate was set: the call itself breaks off the count and writes the
    // new year. The single trace entry shows that no year in between was displayed.
    EXPECT_EQ(y.Label(), "C3");
    ASSERT_EQ(trace.Of("year").size(), 1u);
    EXPECT_EQ(trace.Of("year")[0]["year"], "C3");
    EXPECT_FALSE(y.year->Counting());
}

TEST(UiYear, FirstUpdateLoadsTheStartingFormWhateverItIs) {
    // 0.7 lies 0.0333 past the start of the fifth band, which is 0.8 years and so G0; 0.8 lies 3.2
    // years in and gives G3.
    YearWorld y(0.7f, "G0");  // Gentleman from the start
    y.Finish();
    EXPECT_EQ(y.Label(), "G0");
    y.player->SetEvolutionRate(0.8f);
    y.Finish();
    EXPECT_EQ(y.Label(), "G3");
}

TEST(UiYear, ALabelThatShowsNoYearCountsFromTheFormsFirstYear) {
    YearWorld y;
    y.Finish();
    y.year->yearText->text = "Year";
    y.player->SetEvolutionRate(0.3f);
    // "Year" is in none of the lists, so there is no place to count from. The call puts the label
    // on C0 at once, and the count goes on from there to C3.
    EXPECT_EQ(y.Label(), "C0");
    // Just over one step of 0.075 s, so the label moves by exactly one year.
    y.w.world.Frame(0.08f);
    EXPECT_EQ(y.Label(), "C1");
    y.Finish();
    EXPECT_EQ(y.Label(), "C3");
}
