// Timed routines as C++20 coroutines. A routine belongs to a component: it is started
// with Component::StartRoutine, whose call runs its first step at once, and it stops
// for good when the component's object is destroyed or deactivated.
//
//   Routine Blink() {
//       co_await Seconds{0.5f};   // scaled game time: a time scale of 0 holds it
//       co_await NextFrame{};     // resumes in the next frame
//       co_await Until{[&] { return done; }};
//       co_await Walk();          // runs a nested routine and waits for its end
//   }
//
// Every wait resumes in a later frame than the one it began in, even Seconds{0}.
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/object/block_pool.hpp"
#include "engine/object/life.hpp"
#include "engine/routine/coro.hpp"

namespace eng {

class Component;
class World;
struct RoutineRecord;
class Scheduler;

struct NextFrame {};
struct Seconds {
    float seconds;
};
struct Until {
    std::function<bool()> condition;
};

class Routine {
public:
    struct promise_type;
    using Handle = co::coroutine_handle<promise_type>;

    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle Release() { return std::exchange(h_, {}); }

    struct ChildAwaiter;
    struct WaitAwaiter;

    struct promise_type {
        RoutineRecord* record = nullptr;
        std::exception_ptr error;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        co::suspend_always initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        // Frames come from the block pool: a routine started every few seconds (an
        // evolution, a sink) reuses the frame of the one before it.
        static void* operator new(std::size_t size) { return BlockPool::Allocate(size); }
        static void operator delete(void* p, std::size_t size) noexcept {
            BlockPool::Free(p, size);
        }

        WaitAwaiter await_transform(NextFrame);
        WaitAwaiter await_transform(Seconds s);
        WaitAwaiter await_transform(Until u);
        ChildAwaiter await_transform(Routine&& child);
    };

    struct WaitAwaiter {
        RoutineRecord* record;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle) const noexcept {}
        void await_resume() const noexcept {}
    };
    struct ChildAwaiter {
        RoutineRecord* record;
        std::shared_ptr<RoutineRecord> child;
        bool await_ready() const noexcept;
        void await_suspend(Handle) const noexcept {}
        void await_resume() const noexcept {}
    };

private:
    Handle h_;
};

// A handle to a started routine; empty once the routine has ended or been stopped.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineRecord> r) : record_(std::move(r)) {}
    bool Running() const;
    explicit operator bool() const { return Running(); }
    void Reset() { record_.reset(); }
    std::shared_ptr<RoutineRecord> Lock() const { return record_.lock(); }

private:
    std::weak_ptr<RoutineRecord> record_;
};

enum class WaitKind { None, NextFrame, Seconds, Until, Child };

struct RoutineRecord {
    Routine::Handle handle;
    Component* owner = nullptr;
    LifePtr ownerLife;
    Scheduler* scheduler = nullptr;
    WaitKind wait = WaitKind::None;
    double resumeAt = 0;
    uint64_t suspendFrame = 0;
    std::function<bool()> until;
    std::weak_ptr<RoutineRecord> parent;
    std::shared_ptr<RoutineRecord> child;
    // A timer (StartTimer): no coroutine, a call when the wait is over.
    void (*fire)(void* target) = nullptr;
    void* target = nullptr;
    LifePtr targetLife;
    bool running = false;
    bool finished = false;
    bool failed = false;
    bool stopped = false;
};

// Runs every routine of a world; resumed in the frame's routine phase.
class Scheduler {
public:
    // The lists take a level's usual room at once, not as the first timers start.
    explicit Scheduler(World* world) : world_(world) {
        records_.reserve(64);
        spareTimers_.reserve(64);
    }
    ~Scheduler();

    RoutineHandle Start(Component* owner, Routine routine);
    // Calls fire(target) after `seconds` of game time, if `targetLife` is still alive then:
    // the same wait as a routine's `co_await Seconds{seconds}` (a later frame at the
    // soonest, resumed in the same order among the routines), without a coroutine. Its
    // record is kept for the next timer, so a timer allocates nothing once warm.
    void StartTimer(float seconds, LifePtr targetLife, void (*fire)(void* target), void* target);
    void Stop(const std::shared_ptr<RoutineRecord>& r);
    void StopAll(const Component* owner);
    // Resumes the routines whose wait is over; called once per frame.
    void Tick();
    size_t Count() const { return records_.size(); }
    const std::vector<std::shared_ptr<RoutineRecord>>& Records() const { return records_; }

    // Used by the awaiters.
    void Suspend(RoutineRecord* r, WaitKind kind, double seconds, std::function<bool()> until);
    std::shared_ptr<RoutineRecord> StartChild(RoutineRecord* parent, Routine child);

private:
    void Step(const std::shared_ptr<RoutineRecord>& r);
    void Finish(const std::shared_ptr<RoutineRecord>& r, bool failed);
    bool Due(const RoutineRecord& r) const;
    void Destroy(RoutineRecord& r);

    World* world_;
    std::vector<std::shared_ptr<RoutineRecord>> records_;
    std::vector<std::shared_ptr<RoutineRecord>> spareTimers_;
    bool ticking_ = false;
};

}  // namespace eng
