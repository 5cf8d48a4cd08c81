/*
 * Runs coroutines and one-shot timers, with a record for each. A co_await goes through
 * await_transform, which notes in the record what the routine waits for, and Tick resumes the
 * records whose wait is over. A nested routine has its own record linked to its parent: its end
 * resumes the waiting parent at once, while a failure or a stop ends the chain. A coroutine frame
 * is destroyed as soon as it has ended and isn't running, but its record stays in records_ until
 * the sweep at the end of Tick, so indexes hold while routines start and stop one another.
 */
#include "engine/routine/routine.hpp"

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/component.hpp"

namespace eng {

namespace {
// Records (with their shared count) come from the block pool too.
std::shared_ptr<RoutineRecord> NewRecord() {
    return std::allocate_shared<RoutineRecord>(PoolAllocator<RoutineRecord>{});
}
}  // namespace

Routine::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
    record->scheduler->Suspend(record, WaitKind::NextFrame, 0, {});
    return {record};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(Seconds s) {
    record->scheduler->Suspend(record, WaitKind::Seconds, s.seconds, {});
    return {record};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(Until u) {
    record->scheduler->Suspend(record, WaitKind::Until, 0, std::move(u.condition));
    return {record};
}
Routine::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
    // The child takes its first step in here, before the parent has suspended, so await_ready may
    // find it already ended.
    auto c = record->scheduler->StartChild(record, std::move(child));
    return {record, std::move(c)};
}

bool Routine::ChildAwaiter::await_ready() const noexcept {
    if (child && (child->failed || (child->stopped && !child->finished))) {
        // The nested routine failed or was stopped in its first step: this one ends too.
        for (auto& p : record->scheduler->Records())
            if (p.get() == record) record->scheduler->Stop(p);
        // The parent is still inside resume, so Stop has only marked it; returning false suspends
        // it, and Step then destroys its frame.
        return false;
    }
    if (!child || child->finished) {
        record->wait = WaitKind::None;
        return true;
    }
    record->wait = WaitKind::Child;
    record->child = child;
    return false;
}

bool RoutineHandle::Running() const {
    auto r = record_.lock();
    return r && !r->finished && !r->stopped;
}

Scheduler::~Scheduler() {
    for (auto& r : records_) Destroy(*r);
}

RoutineHandle Scheduler::Start(Component* owner, Routine routine) {
    auto h = routine.Release();
    if (!h) return {};
    auto r = NewRecord();
    r->handle = h;
    r->owner = owner;
    if (owner) r->ownerLife = owner->Life();
    r->scheduler = this;
    // The promise needs its record before the first step, because await_transform reaches the
    // scheduler through it.
    h.promise().record = r.get();
    records_.push_back(r);
    Step(r);
    return RoutineHandle(r);
}

// A timer is a record with a callback and no coroutine. Suspend stamps it with the current frame,
// so even a timer of 0 seconds waits for a later frame.
void Scheduler::StartTimer(float seconds, LifePtr targetLife, void (*fire)(void* target),
                           void* target) {
    std::shared_ptr<RoutineRecord> r;
    if (!spareTimers_.empty()) {
        r = std::move(spareTimers_.back());
        spareTimers_.pop_back();
        *r = RoutineRecord{};
    } else {
        r = NewRecord();
    }
    r->scheduler = this;
    r->fire = fire;
    r->target = target;
    r->targetLife = std::move(targetLife);
    Suspend(r.get(), WaitKind::Seconds, seconds, {});
    records_.push_back(std::move(r));
}

std::shared_ptr<RoutineRecord> Scheduler::StartChild(RoutineRecord* parent, Routine child) {
    auto h = child.Release();
    if (!h) return nullptr;
    auto r = NewRecord();
    r->handle = h;
    r->owner = parent->owner;
    r->ownerLife = parent->ownerLife;
    r->scheduler = this;
    h.promise().record = r.get();
    for (auto& p : records_)
        if (p.get() == parent) r->parent = p;
    records_.push_back(r);
    Step(r);
    return r;
}

void Scheduler::Suspend(RoutineRecord* r, WaitKind kind, double seconds,
                        std::function<bool()> until) {
    r->wait = kind;
    r->suspendFrame = world_->time.frameCount;
    r->resumeAt = world_->time.time + seconds;
    r->until = std::move(until);
}

void Scheduler::Step(const std::shared_ptr<RoutineRecord>& r) {
    if (r->fire) {
        if (r->finished || r->stopped) return;
        // Marked before the callback runs, so that a Tick from inside it can't fire the timer
        // twice.
        r->finished = true;
        LifePtr life = std::move(r->targetLife);
        if (life && life->alive) r->fire(r->target);
        return;
    }
    if (!r->handle || r->finished || r->stopped) return;
    // While this is set, Stop and Destroy leave the frame alone: a routine that stops itself is
    // destroyed only once resume has returned.
    r->running = true;
    r->handle.resume();
    r->running = false;
    if (r->stopped) {
        Destroy(*r);
        return;
    }
    if (r->handle.done()) {
        bool failed = false;
        if (auto err = r->handle.promise().error) {
            failed = true;
            // owner is a raw pointer, so it is read only while its life is still alive.
            std::string who =
                (r->ownerLife && r->ownerLife->alive && r->owner) ? r->owner->Name() : "?";
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& e) {
                Log::Error(who + ": routine failed: " + e.what());
            } catch (...) {
                Log::Error(who + ": routine failed");
            }
        }
        Finish(r, failed);
    }
}

void Scheduler::Finish(const std::shared_ptr<RoutineRecord>& r, bool failed) {
    r->finished = true;
    r->failed = failed;
    Destroy(*r);
    auto parent = r->parent.lock();
    if (!parent || parent->finished || parent->stopped) return;
    // A child that ends in its first step gets here before the parent has noted that it waits for
    // it; await_ready handles that case.
    if (parent->wait != WaitKind::Child || parent->child != r) return;
    parent->child.reset();
    if (failed) {
        // A failed step ends the routines waiting on it as well.
        Stop(parent);
        return;
    }
    if (!parent->running) {
        parent->wait = WaitKind::None;
        // The parent goes on within the same call, so nested routines that end together cost no
        // extra frame.
        Step(parent);
    }
}

void Scheduler::Stop(const std::shared_ptr<RoutineRecord>& r) {
    if (!r || r->finished || r->stopped) return;
    // Set before going to the child and the parent, whose own Stop calls lead back here and must
    // return at the check above.
    r->stopped = true;
    if (r->child) Stop(r->child);
    if (auto parent = r->parent.lock(); parent && parent->child == r) Stop(parent);
    if (!r->running) Destroy(*r);
}

void Scheduler::StopAll(const Component* owner) {
    for (size_t i = 0; i < records_.size(); ++i) {
        auto r = records_[i];
        if (r->owner == owner) Stop(r);
    }
}

void Scheduler::Destroy(RoutineRecord& r) {
    if (r.handle && !r.running) {
        r.handle.destroy();
        r.handle = {};
    }
}

bool Scheduler::Due(const RoutineRecord& r) const {
    // A routine suspended in frame 10 is due in frame 11 at the earliest, even if its condition
    // already holds.
    if (r.suspendFrame >= world_->time.frameCount) return false;
    switch (r.wait) {
        case WaitKind::NextFrame:
            return true;
        case WaitKind::Seconds:
            // The slack keeps rounding from costing a frame: with resumeAt at 2.0, a time of
            // 1.99999995 is due.
            return world_->time.time + 1e-7 >= r.resumeAt;
        case WaitKind::Until:
            return !r.until || r.until();
        case WaitKind::None:
            return true;
        case WaitKind::Child:
            return false;
    }
    return false;
}

void Scheduler::Tick() {
    // The count is taken up front, so records added during this pass are first looked at in the
    // next Tick.
    size_t n = records_.size();
    for (size_t i = 0; i < n && i < records_.size(); ++i) {
        auto r = records_[i];
        if (r->finished || r->stopped) continue;
        if (r->ownerLife && !r->ownerLife->alive) {
            Stop(r);
            continue;
        }
        bool due = false;
        try {
            due = Due(*r);
        } catch (const std::exception& e) {
            Log::Error(std::string("routine wait condition failed: ") + e.what());
            Stop(r);
            continue;
        }
        if (due) Step(r);
    }
    // Ended records go; a timer's, held by nobody else, is kept for the next timer.
    size_t kept = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
        std::shared_ptr<RoutineRecord>& r = records_[i];
        // Live records slide down over ended ones in their order: A, ended, B becomes A, B with
        // kept at 2. One still running stays, as its Step hasn't returned yet.
        if (!((r->finished || r->stopped) && !r->running)) {
            if (kept != i) records_[kept] = std::move(r);
            ++kept;
        } else if (r->fire && r.use_count() == 1 && spareTimers_.size() < 256) {
            r->targetLife.reset();
            spareTimers_.push_back(std::move(r));
        }
    }
    records_.resize(kept);
}

}  // namespace eng
