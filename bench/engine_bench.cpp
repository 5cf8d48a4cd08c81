// Costs of the engine core: one frame of a scene of 1,000 updating objects beside a
// plain loop of as many virtual calls, an event raise, and resuming routines.
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "engine/event/event.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"

// The baseline types have external linkage so that the compiler cannot prove Plain to be
// the only implementation and turn the calls into direct ones.
namespace enginebench {
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
// A real call, as the frame loop makes one.
struct Plain : PlainBase {
    [[gnu::noinline]] void Update() override { ++ticks; }
    int ticks = 0;
};
// The only implementation of its base: the compiler may inline it into the loop.
struct InlinableBase {
    virtual ~InlinableBase() = default;
    virtual void Update() = 0;
};
struct Inlinable : InlinableBase {
    void Update() override { ++ticks; }
    int ticks = 0;
};
}  // namespace enginebench

namespace {

constexpr int OBJECTS = 1000;

class Ticker : public eng::Component {
public:
    void Update() override { ++ticks; }
    void OnValue(int v) { ticks += v; }
    int ticks = 0;
};

// One whole frame of a world of `range(0)` objects, each with a trivial Update.
void BM_Frame(benchmark::State& state) {
    eng::World world;
    const int objects = static_cast<int>(state.range(0));
    std::vector<Ticker*> tickers;
    for (int i = 0; i < objects; ++i)
        tickers.push_back(world.CreateObject("Ticker")->AddComponent<Ticker>());
    world.Frame(1 / 60.f);  // every component started
    for (auto _ : state) {
        world.Frame(1 / 60.f);
        benchmark::ClobberMemory();
    }
    if (!tickers.empty()) benchmark::DoNotOptimize(tickers.front()->ticks);
    state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(OBJECTS);

// The same work as a plain loop of virtual calls on separately allocated objects: the
// floor the frame loop is measured against. <true>: each call a real call; <false>: the
// compiler may turn them into inlined increments.
template <bool REAL_CALLS>
void BM_Plain1000VirtualCalls(benchmark::State& state) {
    using Base = std::conditional_t<REAL_CALLS, enginebench::PlainBase, enginebench::InlinableBase>;
    using Type = std::conditional_t<REAL_CALLS, enginebench::Plain, enginebench::Inlinable>;
    std::vector<std::unique_ptr<Base>> objects;
    for (int i = 0; i < OBJECTS; ++i) {
        objects.push_back(std::make_unique<Type>());
        benchmark::DoNotOptimize(objects.back().get());
    }
    for (auto _ : state) {
        for (auto& o : objects) o->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_Plain1000VirtualCalls<true>)->Name("BM_Plain1000VirtualCalls");
BENCHMARK(BM_Plain1000VirtualCalls<false>)->Name("BM_Plain1000InlinedVirtualCalls");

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
