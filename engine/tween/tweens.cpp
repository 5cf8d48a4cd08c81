#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/log/log.hpp"
#include "engine/tween/tween_state.hpp"

namespace eng {

namespace {

// The last pass of a finite tween; an endless one has none.
bool IsLastPass(const TweenState& s) { return s.loops >= 0 && s.pass + 1 >= std::max(s.loops, 1); }

bool Backwards(const TweenState& s, int64_t pass) {
    return s.loopType == LoopType::Yoyo && (pass % 2) == 1;
}

// Progress at fraction f of the given pass: a backward pass runs from the end value to
// the start value with the ease in its own direction.
float Progress(const TweenState& s, int64_t pass, float f) {
    float e = ApplyEase(s.ease, f);
    return Backwards(s, pass) ? 1 - e : e;
}

void Fail(TweenState& s, const char* what, const std::exception& e) {
    s.killed = true;
    Log::Error("tween" + (s.label.empty() ? std::string() : " on " + s.label) + " " + what + ": " +
               e.what());
}

void Write(TweenState& s, float p) {
    if (!s.OwnerAlive() || !s.apply) return;
    try {
        s.apply(p);
    } catch (const std::exception& e) {
        Fail(s, "failed", e);
    }
}

void CallComplete(TweenState& s) {
    if (!s.onComplete) return;
    // Moved out first: the callback may kill or drop this tween, or start new ones.
    auto cb = std::move(s.onComplete);
    s.onComplete = nullptr;
    try {
        cb();
    } catch (const std::exception& e) {
        Fail(s, "OnComplete failed", e);
    }
}

void Finish(TweenState& s) {
    s.finished = true;
    Write(s, Progress(s, s.pass, 1));
    if (!s.killed) CallComplete(s);
}

void Advance(TweenState& s, float dt) {
    if (!s.Active()) return;
    s.elapsed += dt;
    if (s.duration <= 0) {
        // Zero-length passes: a finite tween ends on its first step, an endless one
        // runs one pass per step.
        if (s.loops >= 0) {
            s.pass = std::max(s.loops, 1) - 1;
            Finish(s);
        } else {
            Write(s, Progress(s, s.pass, 1));
            ++s.pass;
        }
        return;
    }
    s.passTime += dt;
    if (s.passTime >= s.duration) {
        auto whole = static_cast<int64_t>(std::floor(s.passTime / s.duration));
        whole = std::max<int64_t>(whole, 1);
        if (s.loops >= 0) {
            int64_t left = std::max(s.loops, 1) - 1 - s.pass;
            if (whole > left) {
                s.pass += left;
                s.passTime = s.duration;
                Finish(s);
                return;
            }
        }
        s.pass += whole;
        s.passTime = std::max(0.0, s.passTime - static_cast<double>(whole) * s.duration);
        if (s.passTime >= s.duration) s.passTime = 0;
    }
    Write(s, Progress(s, s.pass, static_cast<float>(s.passTime / s.duration)));
}

}  // namespace

// --- handle -------------------------------------------------------------------------------

bool TweenHandle::IsActive() const { return state_ && state_->Active(); }

void TweenHandle::Kill(bool complete) {
    if (!state_ || !state_->Active()) return;
    // Keep the state alive through the callbacks even if they drop this handle.
    auto s = state_;
    if (!complete) {
        s->killed = true;
        return;
    }
    if (!IsLastPass(*s)) {
        if (s->loops >= 0)
            s->pass = std::max(s->loops, 1) - 1;
        else
            s->pass = 0;  // an endless loop ends on its end value
    }
    Finish(*s);
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (state_) state_->ease = ease;
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
    if (state_) {
        state_->loops = loops < 0 ? -1 : loops;
        state_->loopType = type;
    }
    return *this;
}

TweenHandle& TweenHandle::OnComplete(TweenCallback cb) {
    if (state_) state_->onComplete = std::move(cb);
    return *this;
}

float TweenHandle::Elapsed() const { return state_ ? static_cast<float>(state_->elapsed) : 0.0f; }

// --- service ------------------------------------------------------------------------------

Tweens::Tweens(World& world) : world_(world) {
    hook_ = world_.AddPhaseHook(Phase::Tweens, [this] { Step(world_.time.deltaTime); });
    // A level's usual number of tweens at once, so that the first pickups grow no list.
    tweens_.reserve(64);
}

Tweens::~Tweens() { world_.RemovePhaseHook(hook_); }

TweenHandle Tweens::Add(std::shared_ptr<TweenState> state) {
    if (!state) return {};
    if (!std::isfinite(state->duration) || state->duration < 0) state->duration = 0;
    tweens_.push_back(state);
    return TweenHandle(std::move(state));
}

void Tweens::Step(float dt) {
    if (stepping_) return;  // a callback asking for a step of its own
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    stepping_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{stepping_};
    // Tweens added by the callbacks of this step are past the end of this count: they
    // take their first step next time.
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<TweenState> s = tweens_[i];
        Advance(*s, dt);
    }
    std::erase_if(tweens_, [](const std::shared_ptr<TweenState>& s) { return !s->Active(); });
}

size_t Tweens::ActiveCount() const {
    return static_cast<size_t>(
        std::count_if(tweens_.begin(), tweens_.end(),
                      [](const std::shared_ptr<TweenState>& s) { return s->Active(); }));
}

}  // namespace eng
