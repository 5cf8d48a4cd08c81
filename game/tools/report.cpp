/*
 * Measures every level in a content folder's build list and formats the results as a text table or
 * an SVG chart. For each level ReportContent first lets Survey count the contents and plan all
 * routes in a freshly booted world, then lets Play run the bot once per ending, each time in a new
 * world. The love run also measures how narrowly the character passed obstacles. DifficultyScore
 * must come last, since it combines the figures of both. Problems are collected as strings in the
 * report, which the two formatters then only read.
 */
#include "game/tools/report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/resources/content.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"
#include "game/bot/plan.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/clock.hpp"
#include "game/core/triggerables/death_collectable.hpp"
#include "game/core/triggerables/finish_line.hpp"
#include "game/core/triggerables/gate.hpp"
#include "game/core/triggerables/money_collectable.hpp"
#include "game/core/triggerables/time_zone.hpp"
#include "game/core/wall.hpp"

namespace Game {
namespace fs = std::filesystem;

namespace {

// ENDINGS, AIMS and LevelReport::reached share one index, so their order must stay the same. Love
// must stay at 0: ReportContent measures the margin on that run only.
constexpr const char* ENDINGS[] = {"love", "notbad", "sadness", "die"};
constexpr BotOutcome AIMS[] = {BotOutcome::Love, BotOutcome::NotBad, BotOutcome::Sadness,
                               BotOutcome::Die};
// A gap this wide or wider asks nothing of the steering.
constexpr float EASY_GAP = 1.0f;

// The given folder comes first, and ReportContent looks for the build list in that front entry.
// The path is made absolute and normal so that a different spelling of the built-in folder
// compares equal and is not listed twice.
std::vector<std::string> RootsFor(const std::string& dir) {
    std::string builtin = eng::ContentStore::DefaultRoot();
    if (dir.empty()) return {builtin};
    std::string root = fs::absolute(dir).lexically_normal().string();
    if (root == builtin) return {builtin};
    return {root, builtin};
}

eng::WorldConfig ConfigFor(const std::vector<std::string>& roots, uint32_t seed) {
    eng::WorldConfig config;
    config.contentRoots = roots;
    config.seeded = true;
    config.seed = seed;
    return config;
}

// Something the love run steers past: how close did the character come?
struct Obstacle {
    Route::Zone box;
    // Stays infinite for an obstacle the character never drew level with.
    float closest = std::numeric_limits<float>::infinity();  // < 0: the character touched it
};

// Copies the boxes by value, so an obstacle that is collected or removed later in the run can
// still be measured, at the place it had when the snapshot was taken. Objects without a collider
// are left out.
std::vector<Obstacle> SnapshotObstacles(eng::World& world) {
    std::vector<Obstacle> out;
    auto add = [&](eng::SceneObject& o) {
        if (auto* c = o.GetComponent<eng::Collider>()) out.push_back({Route::BoundsZone(c)});
    };
    for (auto* b : world.FindObjectsOfType<Core::Triggerables::DeathCollectable>()) add(b->Owner());
    for (auto* w : world.FindObjectsOfType<Core::Wall>()) add(w->Owner());
    for (auto* g : world.FindObjectsOfType<Core::Triggerables::Gate>()) add(g->Owner());
    for (auto* c : world.FindObjectsOfType<Core::Triggerables::Clock>()) add(c->Owner());
    return out;
}

struct Run {
    // Empty when the level does not boot or the bot has no result; it then equals none of the
    // ENDINGS, so the ending counts as not reached.
    std::string outcome;
    float margin = -1;
};

// Plays one level with the bot aiming for one ending. With `measure` set it also follows the
// sideways gap to each obstacle, frame by frame, and returns the narrowest one.
Run Play(const std::vector<std::string>& roots, const std::string& scene, BotOutcome aim,
         uint32_t seed, bool measure) {
    eng::World world(ConfigFor(roots, seed));
    world.Get<eng::PlatformInfo>().touchInterface = true;
    Run run;
    if (!Boot(world, scene).ok) return run;
    BotOptions options;
    options.outcome = aim;
    options.printSummary = false;
    auto& bot = world.Get<Bot>();
    bot.Start(options);
    std::vector<Obstacle> obstacles;
    bool snapped = false;
    // The cap of 10800 frames is 180 s of game time, so a bot that never finishes cannot hold up
    // the report.
    for (int frame = 0; frame < 60 * 180 && !bot.Done(); ++frame) {
        world.Frame(1.0f / 60.0f);
        if (!measure) continue;
        auto* gm = Core::GameManager::Registered();
        auto* player = world.FindObjectOfType<Core::Player>();
        if (!gm || !player || gm->State() != Core::GameState::Playing) continue;
        // Taken once, on the first frame in which the game is Playing and a player exists.
        if (!snapped) {
            obstacles = SnapshotObstacles(world);
            snapped = true;
        }
        auto* c = player->Collider();
        if (!c) continue;
        Route::Zone me = Route::BoundsZone(c);
        for (auto& o : obstacles) {
            // A gap counts only while the two boxes overlap in z, that is, while the character
            // runs alongside.
            if (me.z1 <= o.box.z0 || me.z0 >= o.box.z1) continue;
            // For an obstacle from x 1 to 2 and a character from -0.3 to 0.3 this is max(0.7,
            // -2.3) = 0.7. When they overlap both terms are negative, and so is the gap.
            float gap = std::max(o.box.x0 - me.x1, me.x0 - o.box.x1);
            o.closest = std::min(o.closest, gap);
        }
    }
    if (!bot.Results().empty()) run.outcome = bot.Results().front().outcome;
    if (measure) {
        float narrowest = std::numeric_limits<float>::infinity();
        // Touched obstacles are left out: a gate or clock that was taken is no near miss and would
        // hide the real gaps.
        for (const auto& o : obstacles)
            if (o.closest >= 0) narrowest = std::min(narrowest, o.closest);
        // With nothing passed the margin is 3, wide enough for DifficultyScore to give no
        // precision points.
        run.margin = std::isfinite(narrowest) ? narrowest : EASY_GAP * 3;
    }
    return run;
}

// What the level holds, and how its routes end, read from the level as it loads.
bool Survey(const std::vector<std::string>& roots, const std::string& scene, LevelReport& r) {
    eng::World world(ConfigFor(roots, 1));
    if (!Boot(world, scene).ok) return false;
    auto* player = world.FindObjectOfType<Core::Player>();
    auto* finish = world.FindObjectOfType<Core::Triggerables::FinishLine>();
    if (!player || !finish) return false;
    r.gatePairs = static_cast<int>(world.FindObjectsOfType<Core::GateParent>().size());
    r.clocks = static_cast<int>(world.FindObjectsOfType<Core::Triggerables::Clock>().size());
    r.coins =
        static_cast<int>(world.FindObjectsOfType<Core::Triggerables::MoneyCollectable>().size());
    r.bombs =
        static_cast<int>(world.FindObjectsOfType<Core::Triggerables::DeathCollectable>().size());
    r.walls = static_cast<int>(world.FindObjectsOfType<Core::Wall>().size());
    r.timeZones = static_cast<int>(world.FindObjectsOfType<Core::Triggerables::TimeZone>().size());
    float distance = finish->GetTransform().Position().z - player->GetTransform().Position().z;
    // 60 units at speed 5 give 12 s. The floor of 0.1 keeps a level with speed 0 from dividing by
    // zero.
    r.seconds = distance / std::max(0.1f, player->moveSpeed);
    Route::Level level = Route::ReadLevel(world, *player);
    glm::vec3 p = player->GetTransform().Position();
    // PlanAll fills one count per BotOutcome. Their sum is the number of combinations, and the
    // Love entry is the share that succeeds.
    std::array<int, 5> counts{};
    // The starting rate is written before the first frame, which has not run yet.
    Route::PlanAll(level, player->startingEvolutionRate, p.x, p.z, &counts);
    r.decisions = static_cast<int>(level.decisions.size());
    for (int n : counts) r.combos += n;
    r.loveCombos = counts[static_cast<size_t>(BotOutcome::Love)];
    // This is recorded as an error, which makes Ok() false, but the survey still succeeds and the
    // level is played.
    if (level.decisions.size() > Route::MAX_DECISIONS)
        r.errors.push_back("more than " + std::to_string(Route::MAX_DECISIONS) +
                           " choices of route: the bot plans only the first ones");
    return true;
}

std::string Fixed(float v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Works character by character into a new string, so the ampersand of an entity just added is not
// escaped again.
std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

}  // namespace

bool SeasonReport::Ok() const {
    if (!error.empty()) return false;
    for (const auto& l : levels)
        if (!l.errors.empty()) return false;
    return true;
}

// Example: 2 of 8 routes love gives 2 bits, a margin of 0.2 gives precision 0.8, and 6 hazards in
// 30 s give density 2. The score is 3 + 2.4 + 2 + 3 = 10.4. A level without love routes gets 0
// bits, and a negative margin (not measured) gets 0 precision, so a low score alone does not mean
// an easy level.
float DifficultyScore(const LevelReport& l) {
    // Bits of choice: how many times the player must pick right (1 of 2 routes love: 1).
    float bits = l.loveCombos > 0
                     ? std::log2(static_cast<float>(l.combos) / static_cast<float>(l.loveCombos))
                     : 0.0f;
    // Precision: 0 for a gap of EASY_GAP or more, 1 for brushing past.
    float precision = l.margin < 0 ? 0.0f : std::clamp(1.0f - l.margin / EASY_GAP, 0.0f, 1.0f);
    // Hazards per 10 s of running.
    float hazards = static_cast<float>(l.bombs + l.walls + l.timeZones);
    float density = l.seconds > 0 ? hazards * 10.0f / l.seconds : 0.0f;
    float score = 1.5f * bits + 3.0f * precision + 1.0f * density + 0.1f * l.seconds;
    return std::round(score * 10.0f) / 10.0f;
}

SeasonReport ReportContent(const std::string& dir) {
    SeasonReport report;
    auto roots = RootsFor(dir);
    // Only a folder that was asked for is checked here; for the built-in content a missing list
    // shows up when LoadBuildList fails.
    if (!dir.empty() && !fs::is_regular_file(fs::path(roots.front()) / "build_list.json")) {
        report.error = dir + " has no build_list.json";
        return report;
    }
    eng::LogCapture quiet;
    std::vector<std::string> scenes;
    {
        // The block ends this world before the first level's world is made; only the scene names
        // outlive it.
        eng::World world(ConfigFor(roots, 1));
        eng::Problems problems;
        if (!world.Scenes().LoadBuildList(problems)) {
            report.error = problems.Report();
            return report;
        }
        for (int i = 0; i < world.Scenes().SceneCount(); ++i)
            scenes.push_back(eng::SceneManager::NameFromPath(world.Scenes().ScenePathAt(i)));
    }
    // Raised before each run: the first level plays with 101 to 104, the next with 105 to 108. A
    // level that fails its survey uses none, so the seeds of a level depend on those before it.
    uint32_t seed = 100;
    for (const auto& scene : scenes) {
        LevelReport r;
        r.scene = scene;
        if (!Survey(roots, scene, r)) {
            r.errors.push_back("the level does not start (eradash validate says why)");
            // The level stays in the report with its error, so the numbering of the later ones
            // does not shift.
            report.levels.push_back(r);
            continue;
        }
        for (size_t e = 0; e < 4; ++e) {
            Run run = Play(roots, scene, AIMS[e], ++seed, e == 0);
            r.reached[e] = run.outcome == ENDINGS[e];
            // The margin is kept only when love was reached; otherwise it stays -1, which the
            // table prints as a dash.
            if (e == 0 && r.reached[0]) r.margin = run.margin;
        }
        if (!r.reached[0]) r.errors.push_back("the bot cannot reach love");
        r.score = DifficultyScore(r);
        report.levels.push_back(r);
    }
    return report;
}

// The header and the rows use the same column widths, so a change to one format string needs the
// same change in the other. Each line is cut at the 256-byte buffer, and names are cut to 22
// characters to hold the columns.
std::string ReportTable(const SeasonReport& report) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%-3s %-22s %5s %5s %4s %5s %5s %4s %5s  %-23s %11s %6s %5s\n",
                  "#", "level", "secs", "gates", "clk", "coins", "bombs", "wall", "zones",
                  "endings reached", "love routes", "margin", "score");
    out += line;
    int i = 0;
    for (const auto& l : report.levels) {
        std::string endings;
        // Joined with commas, as in "love,die". All four endings together take 23 characters,
        // exactly the width of their column.
        for (size_t e = 0; e < 4; ++e)
            if (l.reached[e]) endings += std::string(endings.empty() ? "" : ",") + ENDINGS[e];
        std::string routes = std::to_string(l.loveCombos) + "/" + std::to_string(l.combos);
        std::snprintf(line, sizeof line,
                      "%-3d %-22s %5.1f %5d %4d %5d %5d %4d %5d  %-23s %11s %6s %5.1f\n", ++i,
                      l.scene.substr(0, 22).c_str(), l.seconds, l.gatePairs, l.clocks, l.coins,
                      l.bombs, l.walls, l.timeZones, endings.empty() ? "-" : endings.c_str(),
                      routes.c_str(), l.margin < 0 ? "-" : Fixed(l.margin, 2).c_str(), l.score);
        out += line;
        for (const auto& e : l.errors) out += "    error: " + l.scene + ": " + e + "\n";
    }
    return out;
}

// Draws back to front, since later SVG elements cover earlier ones: background, bands, grid lines,
// curve, then dots and labels. Colours and sizes are literal, so the text needs no style sheet.
std::string DifficultyChartSvg(const SeasonReport& report) {
    const int n = static_cast<int>(report.levels.size());
    const float W = 720, H = 300, left = 48, right = 16, top = 28, bottom = 40;
    float maxScore = 1;
    for (const auto& l : report.levels) maxScore = std::max(maxScore, l.score);
    // Rounds the axis up to a multiple of 5, the grid spacing: 12.3 becomes 15. Starting from 1
    // gives an empty report an axis of 0 to 5.
    maxScore = std::ceil(maxScore / 5.0f) * 5.0f;
    // The middle of a level's slot: with 10 levels a slot is 65.6 wide and the first point lies at
    // 80.8. The max avoids dividing by zero when there are no levels.
    auto x = [&](int i) { return left + (W - left - right) * (i + 0.5f) / std::max(n, 1); };
    // SVG y grows downwards, so score 0 lies at 260 and the highest score at 28.
    auto y = [&](float s) { return top + (H - top - bottom) * (1.0f - s / maxScore); };
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(W, 0) +
                      "\" height=\"" + Fixed(H, 0) + "\" viewBox=\"0 0 " + Fixed(W, 0) + " " +
                      Fixed(H, 0) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + Fixed(left, 0) +
           "\" y=\"18\" font-size=\"13\" fill=\"#333\">Difficulty score per level "
           "(eradash report --chart)</text>\n";
    const char* bands[] = {"#f3e9dc", "#e9f1f7"};
    for (int b = 0; b * 5 < n; ++b) {
        // A band reaches half a slot beyond its first and last level, so neighbours meet without a
        // gap. With 12 levels the last band covers only levels 11 and 12.
        float x0 = x(b * 5) - (x(1) - x(0)) / 2,
              x1 = x(std::min(n, b * 5 + 5) - 1) + (x(1) - x(0)) / 2;
        svg += "<rect x=\"" + Fixed(x0, 1) + "\" y=\"" + Fixed(top, 0) + "\" width=\"" +
               Fixed(x1 - x0, 1) + "\" height=\"" + Fixed(H - top - bottom, 0) + "\" fill=\"" +
               bands[b % 2] + "\"/>\n";
    }
    // The small allowance keeps the top line when s and maxScore differ by rounding.
    for (float s = 0; s <= maxScore + 0.01f; s += 5) {
        svg += "<line x1=\"" + Fixed(left, 0) + "\" x2=\"" + Fixed(W - right, 0) + "\" y1=\"" +
               Fixed(y(s), 1) + "\" y2=\"" + Fixed(y(s), 1) + "\" stroke=\"#ccc\"/>\n";
        svg += "<text x=\"" + Fixed(left - 6, 0) + "\" y=\"" + Fixed(y(s) + 4, 1) +
               "\" text-anchor=\"end\" fill=\"#555\">" + Fixed(s, 0) + "</text>\n";
    }
    std::string points;
    for (int i = 0; i < n; ++i)
        points += Fixed(x(i), 1) + "," + Fixed(y(report.levels[i].score), 1) + " ";
    svg += "<polyline fill=\"none\" stroke=\"#c0392b\" stroke-width=\"2\" points=\"" + points +
           "\"/>\n";
    for (int i = 0; i < n; ++i) {
        const auto& l = report.levels[i];
        // A level with errors gets a black dot; the title holds its name and score.
        svg += "<circle cx=\"" + Fixed(x(i), 1) + "\" cy=\"" + Fixed(y(l.score), 1) +
               "\" r=\"3.5\" fill=\"" + (l.errors.empty() ? "#c0392b" : "#000") + "\"><title>" +
               Escaped(l.scene) + ": " + Fixed(l.score, 1) + "</title></circle>\n";
        svg += "<text x=\"" + Fixed(x(i), 1) + "\" y=\"" + Fixed(H - bottom + 14, 0) +
               "\" text-anchor=\"middle\" fill=\"#555\">" + std::to_string(i + 1) + "</text>\n";
    }
    svg += "<text x=\"" + Fixed((W + left) / 2, 0) + "\" y=\"" + Fixed(H - 8, 0) +
           "\" text-anchor=\"middle\" fill=\"#333\">level, in play order (bands: blocks of "
           "five)</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace Game
