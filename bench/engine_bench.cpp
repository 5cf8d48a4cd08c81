// Costs of the engine core: one frame of a scene of 1,000 updating objects beside a
// plain loop of as many virtual calls, an event raise, and resuming routines.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/event/event.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"

namespace {

constexpr int OBJECTS = 1000;

class Ticker : public eng::Component {
public:
    void Update() override { ++ticks; }
    void OnValue(int v) { ticks += v; }
    int ticks = 0;
};

struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
struct Plain : PlainBase {
    void Update() override { ++ticks; }
    int ticks = 0;
};

void BM_FrameWith1000UpdatingObjects(benchmark::State& state) {
    eng::World world;
    std::vector<Ticker*> tickers;
    for (int i = 0; i < OBJECTS; ++i)
        tickers.push_back(world.CreateObject("Ticker")->AddComponent<Ticker>());
    world.Frame(1 / 60.f);  // every component started
    for (auto _ : state) {
        world.Frame(1 / 60.f);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(tickers.front()->ticks);
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_FrameWith1000UpdatingObjects);

// The same work as plain virtual calls on separately allocated objects: the floor the
// frame loop is measured against.
void BM_Plain1000VirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> objects;
    for (int i = 0; i < OBJECTS; ++i) objects.push_back(std::make_unique<Plain>());
    for (auto _ : state) {
        for (auto& o : objects) o->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_Plain1000VirtualCalls);

void BM_EventRaiseTo10Subscribers(benchmark::State& state) {
    eng::World world;
    eng::Event<int> event;
    for (int i = 0; i < 10; ++i)
        event.Add(world.CreateObject("Listener")->AddComponent<Ticker>(), &Ticker::OnValue);
    for (auto _ : state) {
        event.Raise(1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EventRaiseTo10Subscribers);

eng::Routine EveryFrame(int* count) {
    for (;;) {
        co_await eng::NextFrame{};
        ++*count;
    }
}

// Resuming `range(0)` routines that each wait one frame; reported per routine.
void BM_RoutineResume(benchmark::State& state) {
    eng::World world;
    const int routines = static_cast<int>(state.range(0));
    auto* owner = world.CreateObject("Owner")->AddComponent<Ticker>();
    int count = 0;
    for (int i = 0; i < routines; ++i) owner->StartRoutine(EveryFrame(&count));
    for (auto _ : state) {
        ++world.time.frameCount;
        world.routines.Tick();
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * routines);
}
BENCHMARK(BM_RoutineResume)->Arg(1)->Arg(1000);

}  // namespace
