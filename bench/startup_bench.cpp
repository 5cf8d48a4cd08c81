// Start-up to the first headless frame: a new world, the game booted into Level 1 (its
// scene and prefabs built, its sounds loaded) and one frame run.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "game/boot.hpp"

namespace {

void BM_StartupToFirstHeadlessFrame(benchmark::State& state) {
    eng::Log::SetStderrLevel(eng::LogLevel::Error);
    std::unique_ptr<eng::World> world;
    for (auto _ : state) {
        state.PauseTiming();  // tearing the last world down is not start-up
        world.reset();
        state.ResumeTiming();
        world = std::make_unique<eng::World>();
        world->Get<eng::PlatformInfo>().name = "headless";
        if (!Game::Boot(*world, "Level 1").ok) {
            state.SkipWithError("Level 1 does not load");
            return;
        }
        world->Frame(1.0f / 60.0f);
        benchmark::DoNotOptimize(world->time.frameCount);
    }
}
BENCHMARK(BM_StartupToFirstHeadlessFrame)->Unit(benchmark::kMillisecond);

}  // namespace
