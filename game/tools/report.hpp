// The season's report: for every level of a content folder, what it holds, which endings
// the bot reaches by playing it, how many routes lead to love, how precisely the bot had
// to steer for love, and one difficulty score made of those (docs/levels.md explains it).
#pragma once
#include <array>
#include <string>
#include <vector>

namespace Game {

struct LevelReport {
    std::string scene;
    float seconds = 0;  // running time from the start to the finish line
    int gatePairs = 0, clocks = 0, coins = 0, bombs = 0, walls = 0, timeZones = 0;
    std::array<bool, 4> reached{};  // love, notbad, sadness, die: the bot got there
    int decisions = 0;              // gate pairs and clocks: the choices of route
    long combos = 0;                // all combinations of those choices
    long loveCombos = 0;            // the combinations that end in love
    float margin = -1;              // narrowest sideways gap the bot kept on its way to love, units
    float score = 0;
    std::vector<std::string> errors;  // love out of reach, a level that does not start
};

struct SeasonReport {
    std::vector<LevelReport> levels;
    std::string error;  // the folder itself cannot be read
    bool Ok() const;    // no error, and love reached on every level
};

// `dir` empty: the built-in content (as for validate). Plays each level with the bot
// once per ending, headless, with fixed seeds: the same content gives the same report.
SeasonReport ReportContent(const std::string& dir);

// The score from the other figures of a level (see docs/levels.md).
float DifficultyScore(const LevelReport& level);

std::string ReportTable(const SeasonReport& report);
// The difficulty curve: score per level in play order, a band per block of five.
std::string DifficultyChartSvg(const SeasonReport& report);

}  // namespace Game
