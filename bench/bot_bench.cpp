// A whole level played by the bot, headless: how many times faster than real time the
// game simulates (frames per second of simulation at 60 frames per game second).
#include <benchmark/benchmark.h>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"

static void BM_BotPlaysLevel1(benchmark::State& state) {
    eng::Log::SetStderrLevel(eng::LogLevel::Error);
    int64_t frames = 0;
    double gameSeconds = 0;
    for (auto _ : state) {
        eng::WorldConfig config;
        config.seeded = true;
        config.seed = 3;
        eng::World world(config);
        Game::Boot(world, "Level 1");
        Game::BotOptions options;
        options.outcome = Game::BotOutcome::Love;
        options.printSummary = false;
        auto& bot = world.Get<Game::Bot>();
        bot.Start(options);
        while (!bot.Done() && world.time.frameCount < 60 * 120) {
            world.Frame(1.0f / 60.0f);
            ++frames;
        }
        gameSeconds += world.time.time;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BotPlaysLevel1)->Unit(benchmark::kMillisecond);
