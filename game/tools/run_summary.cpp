/*
 * Builds the closing text of a headless run from the world's clock, the registered game manager
 * and money system, and the run's options. A bot run gets totals over its results; any other run
 * gets the current level and state, plus a hint on how to play if no script ran. The last part, on
 * how to see the game, depends on the program name as typed.
 */
#include "game/tools/run_summary.hpp"

#include <cstdio>

#include "engine/data/registry.hpp"
#include "game/bot/bot.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/money_system.hpp"

namespace Game {

namespace {

// Cuts the text at 255 characters. The arguments go through C varargs, so strings must be passed
// as c_str().
std::string Format(const char* format, auto... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

}  // namespace

std::string RunSummary(eng::World& world, const RunSummaryOptions& options) {
    std::string out;
    const double seconds = world.time.unscaledTime;
    const auto frames = static_cast<unsigned long long>(options.frames);
    Core::GameManager* gm = Core::GameManager::Registered();
    Core::MoneySystem* money = Core::MoneySystem::Registered();
    // Without a money system the count is shown as 0.
    const int coins = money ? money->Money() : 0;
    if (options.bot) {
        // The bot has told each level as it ended; this is the total.
        const auto& results = world.Get<Bot>().Results();
        int wins = 0;
        // Each comparison adds 1 or 0; love and notbad count as won.
        for (const auto& r : results) wins += r.outcome == "love" || r.outcome == "notbad";
        out += Format(
            "headless: the bot played %zu level(s), won %d, in %.1f s of game time "
            "(%llu frames); coins %d\n",
            results.size(), wins, seconds, frames, coins);
    } else {
        // The game manager may be missing, for instance when no level was loaded.
        std::string where =
            gm ? Format("level %d (scene \"%s\"), state %s", gm->CurrentLevel,
                        gm->CurrentSceneName.c_str(), eng::EnumName(gm->State()).c_str())
               : std::string("no level loaded");
        out += Format("headless: %.1f s of game time (%llu frames); %s; coins %d\n", seconds,
                      frames, where.c_str(), coins);
        if (!options.script)
            out +=
                "headless: nobody played: --bot lets the bot play, --input FILE replays a "
                "script, --trace prints every event\n";
    }
    if (options.program == "./play")
        out +=
            "To see the game: ./play on a desktop opens its window; ./play --web serves the "
            "phone version at http://127.0.0.1:8080\n";
    else
        out += "To see the game: " + options.program +
               " without --headless opens its window (it needs a display)\n";
    return out;
}

}  // namespace Game
