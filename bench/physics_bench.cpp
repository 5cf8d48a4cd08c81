// The trigger pass on a long track: volumes spread along z, one body running through them.
#include <benchmark/benchmark.h>

#include "engine/physics/physics.hpp"

namespace {

// Puts object i at z = i * 2.5 and x = i % 5 - 2, so i = 7 lands in lane 0 at z = 17.5. One object
// in four is a sphere trigger and the others are boxes, which gives the pass both shapes to test.
void BuildTrack(eng::World& world, int objects, eng::SceneObject*& runner) {
    const float spacing = 2.5f;  // 2,000 objects: a 5 km track
    for (int i = 0; i < objects; ++i) {
        eng::SceneObject* o = world.CreateObject("Track " + std::to_string(i));
        o->GetTransform().SetPosition({static_cast<float>(i % 5) - 2.0f, 0.5f, i * spacing});
        if (i % 4 == 0) {
            auto* s = o->AddComponent<eng::SphereCollider>();
            s->isTrigger = true;
        } else {
            auto* b = o->AddComponent<eng::BoxCollider>();
            b->isTrigger = true;
            b->size = {1.5f, 2.0f, 0.5f};
        }
    }
    runner = world.CreateObject("Player");
    runner->AddComponent<eng::RigidBody>();
    runner->AddComponent<eng::BoxCollider>()->size = {1, 2, 1};
}

void BM_TriggerPass(benchmark::State& state) {
    eng::World world;
    eng::SceneObject* runner = nullptr;
    BuildTrack(world, static_cast<int>(state.range(0)), runner);
    auto& physics = world.Get<eng::Physics>();
    // Repeats the 2.5 spacing of BuildTrack; the two must change together, or the runner turns
    // back early or runs on past the last volume.
    const float trackLength = static_cast<float>(state.range(0)) * 2.5f;
    float z = 0;
    for (auto _ : state) {
        z += 0.2f;  // 10 m/s at 0.02 s a step
        if (z > trackLength) z = 0;
        runner->GetTransform().SetPosition({0, 0.5f, z});
        physics.TriggerPass();
        benchmark::DoNotOptimize(physics.OverlapCount());
    }
    // Counts one item per object and pass, so the rate can be compared across track sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriggerPass)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace
