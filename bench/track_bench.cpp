// A generated track of N spinning coins (each a trigger volume with a Rotatable, turned
// by one CollectableRotator) and the character weaving across the lanes as it runs,
// taking the coins in its way: the frame's cost as the track grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "bench/frame_stats.hpp"
#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/game_types.hpp"

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr float SPACING = 2.5f;  // metres between coins along the track
constexpr float SPEED = 12.0f;   // metres per second
constexpr float WEAVE = 2.4f;    // half the width the character weaves across
constexpr int TIMED_FRAMES = 3000;

struct Track {
    std::unique_ptr<eng::World> world;
    eng::SceneObject* player = nullptr;
    float length = 0;
};

bool Commit(eng::World& world, const eng::Json& objects) {
    eng::Json doc = eng::Json::object();
    doc["objects"] = objects;
    eng::BuildResult built = eng::BuildSceneDocument(world, doc, "generated track");
    if (!built.Ok()) {
        eng::Log::Error(built.problems.Report());
        return false;
    }
    world.Commit(std::move(built), nullptr, nullptr);
    return true;
}

// Coins in five lanes, a little out of step, so that the weave meets some of them.
Track BuildTrack(int coins) {
    Track t;
    eng::WorldConfig config;
    config.seeded = true;
    config.seed = 7;
    t.world = std::make_unique<eng::World>(config);
    eng::World& world = *t.world;
    world.Scenes().SetBuildList({"scenes/Level 1.json"});  // the run's scene index is valid
    eng::Json objects = eng::Json::parse(R"([
        {"prefab": "services"},
        {"prefab": "audio"},
        {"name": "Directional Light", "transform": {"rotation": [50, -30, 0]},
         "components": {"Light": {}}},
        {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 6, -8]},
         "components": {"Camera": {}}},
        {"prefab": "player", "id": "player"}
    ])");
    if (!Commit(world, objects)) return {};
    // In parts: one file may hold only so many objects.
    for (int from = 0; from < coins; from += 4000) {
        eng::Json part = eng::Json::array();
        for (int i = from; i < std::min(coins, from + 4000); ++i) {
            float lane = static_cast<float>((i * 3) % 5 - 2) * 1.2f;
            part.push_back({{"prefab", "track/coin"},
                            {"transform", {{"position", {lane, 0, 10 + SPACING * i}}}}});
        }
        if (!Commit(world, part)) return {};
    }
    // Last: the rotator collects the coins there are when it is made.
    eng::Json rotator =
        eng::Json::parse(R"([{"name": "Rotator", "components": {"CollectableRotator": {}}}])");
    if (!Commit(world, rotator)) return {};
    t.player = world.FindWithTag("Player");
    // At least as long as the timed frames run, so that no timed frame is the first of a
    // new world (a short track would be rebuilt every few seconds).
    t.length = std::max(20 + SPACING * static_cast<float>(coins),
                        SPEED * FRAME * static_cast<float>(TIMED_FRAMES) + 20);
    world.Step(0.5f, FRAME);  // everything started, the first sounds made
    return t;
}

void Place(Track& t, float z) {
    t.player->GetTransform().SetPosition({WEAVE * std::sin(z * 0.35f), 0, z});
}

void BM_GeneratedTrack(benchmark::State& state) {
    eng::Log::SetStderrLevel(eng::LogLevel::Error);
    Game::RegisterTypes();
    const int coins = static_cast<int>(state.range(0));
    Track track = BuildTrack(coins);
    if (!track.player) {
        state.SkipWithError("the generated track does not build");
        return;
    }
    benchframe::FrameStats stats(TIMED_FRAMES);
    float z = 0;
    int laps = 0;
    for (auto _ : state) {
        z += SPEED * FRAME;
        if (z > track.length) {
            state.PauseTiming();
            track = BuildTrack(coins);
            z = 0;
            ++laps;
            state.ResumeTiming();
        }
        Place(track, z);
        stats.Time([&] { track.world->Frame(FRAME); });
    }
    stats.Report(state);
    state.counters["laps"] = laps;
}
BENCHMARK(BM_GeneratedTrack)
    ->Arg(0)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(TIMED_FRAMES)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
