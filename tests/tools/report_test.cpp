// The level report plays the levels for real: a level whose love needs steering no one
// can do is an error even though its numbers allow love.
#include "game/tools/report.hpp"

#include <gtest/gtest.h>

namespace {
const std::string SEASON = std::string(ERADASH_FIXTURES) + "/season";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

TEST(Report, PlaysEveryLevelAndFlagsLoveOutOfReach) {
    Game::SeasonReport report = Game::ReportContent(SEASON);
    ASSERT_TRUE(report.error.empty()) << report.error;
    ASSERT_EQ(report.levels.size(), 2u);

    const Game::LevelReport& meadow = report.levels[0];
    EXPECT_EQ(meadow.scene, "Meadow");
    EXPECT_NEAR(meadow.seconds, 10.0f, 0.01f);  // 60 units at 6 a second
    EXPECT_EQ(meadow.gatePairs, 2);
    EXPECT_EQ(meadow.clocks, 2);
    EXPECT_EQ(meadow.bombs, 1);
    EXPECT_EQ(meadow.walls, 1);
    EXPECT_EQ((std::array<bool, 4>{true, true, true, true}), meadow.reached);
    // Up-down or down-up then the up clock (and leaving the down one): 3 of 2^4 routes.
    EXPECT_EQ(meadow.combos, 16);
    EXPECT_EQ(meadow.loveCombos, 3);
    EXPECT_GT(meadow.margin, 0.0f);
    EXPECT_TRUE(meadow.errors.empty());

    const Game::LevelReport& quick = report.levels[1];
    EXPECT_FALSE(quick.reached[0]);
    EXPECT_EQ(quick.loveCombos, 1);  // both clocks: allowed by the numbers, not by steering
    EXPECT_LT(quick.margin, 0.0f);
    ASSERT_EQ(quick.errors.size(), 1u);
    EXPECT_EQ(quick.errors[0], "the bot cannot reach love");
    EXPECT_FALSE(report.Ok());

    std::string table = Game::ReportTable(report);
    EXPECT_NE(table.find("error: Too Quick: the bot cannot reach love"), std::string::npos)
        << table;
    std::string svg = Game::DifficultyChartSvg(report);
    EXPECT_EQ(Count(svg, "<circle"), 2u);
    EXPECT_NE(svg.find("<title>Too Quick: "), std::string::npos);
}

TEST(Report, AFolderWithoutABuildListIsAnError) {
    Game::SeasonReport report = Game::ReportContent(SEASON + "/scenes");
    EXPECT_FALSE(report.Ok());
    EXPECT_NE(report.error.find("has no build_list.json"), std::string::npos) << report.error;
}
