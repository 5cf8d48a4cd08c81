// Loading each level of the season while the game runs, as the next level is reached:
// the scene and its prefabs read and built, the old level torn down, the new one's first
// frame run. The argument is the level's place in the build list (0: Level 1).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/boot.hpp"

namespace {

void BM_LoadLevel(benchmark::State& state) {
    eng::Log::SetStderrLevel(eng::LogLevel::Error);
    eng::World world;
    world.Get<eng::PlatformInfo>().name = "headless";
    if (!Game::Boot(world, "Level 1").ok) {
        state.SkipWithError("the game does not boot");
        return;
    }
    world.Frame(1.0f / 60.0f);
    auto index = static_cast<int>(state.range(0));
    if (index >= world.Scenes().SceneCount()) {
        state.SkipWithError("no such level");
        return;
    }
    const std::string name = eng::SceneManager::NameFromPath(world.Scenes().ScenePathAt(index));
    const std::string other = index == 0 ? "Level 2" : "Level 1";
    for (auto _ : state) {
        state.PauseTiming();  // from another level each time, as a player arrives
        world.Scenes().LoadSceneNow(other);
        world.Frame(1.0f / 60.0f);
        state.ResumeTiming();
        if (!world.Scenes().LoadSceneNow(name)) {
            state.SkipWithError("the level does not load");
            return;
        }
        world.Frame(1.0f / 60.0f);
    }
    state.SetLabel(name);
}
BENCHMARK(BM_LoadLevel)->DenseRange(0, 29)->Unit(benchmark::kMillisecond);

}  // namespace
