// One frame of the first level while the character runs: engine and game together (the
// run, the track objects, physics, tweens, animators, particles, UI and audio, headless).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/frame_stats.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "game/boot.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/player.hpp"

namespace {

constexpr float FRAME = 1.0f / 60.0f;

// A fresh level, past the opening camera move and started.
std::unique_ptr<eng::World> StartLevel() {
    auto world = std::make_unique<eng::World>();
    world->Get<eng::PlatformInfo>().touchInterface = true;
    if (!Game::Boot(*world, "Level 1").ok) return nullptr;
    world->Step(5.0f, FRAME);
    Core::GameManager::Instance()->SetState(Core::GameState::Playing);
    return world;
}

void BM_Level1PlayingFrame(benchmark::State& state) {
    eng::Log::SetStderrLevel(eng::LogLevel::Error);
    auto world = StartLevel();
    if (!world) {
        state.SkipWithError("Level 1 does not load");
        return;
    }
    int restarts = 0;
    benchframe::FrameStats stats(100000);
    for (auto _ : state) {
        stats.Time([&] { world->Frame(FRAME); });
        // A bomb or the finish ends the run; measure running frames only. The frame in
        // which it ends builds the end screen: not steady play.
        if (Core::GameManager::Instance()->State() != Core::GameState::Playing) {
            stats.SetLastApart();
            state.PauseTiming();
            world.reset();
            world = StartLevel();
            ++restarts;
            state.ResumeTiming();
        }
    }
    stats.Report(state);
    state.counters["restarts"] = restarts;
}
BENCHMARK(BM_Level1PlayingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
