/*
 * Runs an animator's state machine and hands the resulting pose to its PoseBinding. SetTrigger
 * stores a name; Update later matches the stored names against the controller's transitions,
 * enters the new state and advances the clocks; WritePose reads those clocks to blend the current
 * clip with the previous one. Play skips the transitions and enters a state directly. Calls that
 * need a state first go through EnterDefault, which does nothing once a state is current.
 */
#include "engine/anim/animator.hpp"

#include <algorithm>

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"

namespace eng {

const AnimatorController* Animator::Usable(const std::string& what) const {
    const AnimatorController* c = Controller();
    if (!c) Log::Warning(Name() + ": Animator has no controller; " + what + " ignored");
    return c;
}

void Animator::EnterDefault() {
    if (!current_.empty()) return;
    const AnimatorController* c = Controller();
    if (!c || !c->FindState(c->defaultState)) return;
    current_ = c->defaultState;
    previous_.clear();
    stateTime_ = previousTime_ = 0;
    blend_ = blendElapsed_ = 0;
}

// A state entered in mid-blend fades from the state that was current, and the one before that is
// dropped. Entering the same state again makes it its own predecessor, so its old time fades into
// time 0.
void Animator::Enter(const std::string& state, float blend) {
    previous_ = current_;
    previousTime_ = stateTime_;
    current_ = state;
    stateTime_ = 0;
    blend_ = std::max(blend, 0.0f);
    blendElapsed_ = 0;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> asset) {
    // The name is read before the move on the next line empties the pointer.
    controller.name = asset ? asset->name : std::string();
    controller.asset = std::move(asset);
    triggers_.clear();
    // EnterDefault returns early while a state is current, so the old one is cleared first.
    current_.clear();
    EnterDefault();
    Bind();
}

Transform& Animator::RigRoot() const {
    Transform* r = rig.Get();
    return r ? *r : GetTransform();
}

void Animator::Bind() {
    bound_ = Controller();
    pose_.Clear();
    if (!bound_) return;
    auto missing = pose_.Bind(RigRoot(), bound_->clips, false);
    if (missing.empty()) return;
    std::string list;
    for (size_t i = 0; i < missing.size() && i < 3; ++i)
        list += (i ? ", \"" : "\"") + missing[i] + "\"";
    if (missing.size() > 3) list += ", ...";
    Log::Warning(Name() + ": Animator: controller \"" + bound_->name + "\" animates " +
                 std::to_string(missing.size()) + " object(s) missing under \"" +
                 RigRoot().Object().Name() + "\" (" + list + "); those tracks are skipped");
}

void Animator::WritePose() {
    const AnimatorController* c = Controller();
    // Catches a controller that changed without SetController; tracks bound to the old one would
    // not fit.
    if (c != bound_) Bind();
    if (!c || pose_.Empty() || current_.empty()) return;
    const PoseSource to{CurrentClip(), stateTime_};
    const PoseSource from{PreviousClip(), previousTime_};
    const float weight = previous_.empty() ? 1.0f : BlendWeight();
    // After a Play the settle weight rises from 0 to 1: with playBlend 0.12 and 0.03 s elapsed it
    // is 0.25. settleElapsed_ starts huge, so an animator that was not played directly counts as
    // settled.
    const float settle = playBlend > 0 ? std::min(1.0f, settleElapsed_ / playBlend) : 1.0f;
    pose_.Write(to, from, weight, settle);
}

void Animator::SetTrigger(const std::string& name) {
    EnterDefault();
    const AnimatorController* c = Usable("trigger \"" + name + "\"");
    if (!c) return;
    if (!c->HasTrigger(name)) {
        Log::Warning(Name() + ": Animator has no trigger \"" + name + "\"");
        return;
    }
    triggers_.insert(name);
    Trace::Emit("anim", {{"object", Name()}, {"trigger", name}});
}

void Animator::ResetTrigger(const std::string& name) {
    const AnimatorController* c = Usable("reset of trigger \"" + name + "\"");
    if (!c) return;
    if (!c->HasTrigger(name)) {
        Log::Warning(Name() + ": Animator has no trigger \"" + name + "\"");
        return;
    }
    triggers_.erase(name);
}

void Animator::Play(const std::string& state, int layer) {
    if (layer != 0) {
        Log::Warning(Name() + ": Animator has only layer 0; play of \"" + state + "\" on layer " +
                     std::to_string(layer) + " ignored");
        return;
    }
    const AnimatorController* c = Usable("play of \"" + state + "\"");
    if (!c) return;
    if (!c->FindState(state)) {
        Log::Warning(Name() + ": Animator has no state \"" + state + "\"");
        return;
    }
    EnterDefault();
    Enter(state, 0);
    // The state changes at once; the limbs settle from where they stand.
    pose_.Hold();
    settleElapsed_ = 0;
    Trace::Emit("anim", {{"object", Name()}, {"play", state}});
}

float Animator::BlendWeight() const {
    if (blend_ <= 0) return 1;
    return std::min(1.0f, blendElapsed_ / blend_);
}

// Null when there is no controller or it has no state of that name, as before the default state is
// entered.
const AnimClip* Animator::CurrentClip() const {
    const AnimatorController* c = Controller();
    const AnimState* s = c ? c->FindState(current_) : nullptr;
    return s ? c->FindClip(s->clip) : nullptr;
}

const AnimClip* Animator::PreviousClip() const {
    const AnimatorController* c = Controller();
    const AnimState* s = c ? c->FindState(previous_) : nullptr;
    return s ? c->FindClip(s->clip) : nullptr;
}

void Animator::OnCreate() {
    EnterDefault();
    Bind();
}

void Animator::OnStart() {
    if (!Controller()) Log::Warning(Name() + ": Animator has no controller");
    EnterDefault();
}

void Animator::Update() {
    EnterDefault();
    const AnimatorController* c = Controller();
    if (!c || current_.empty()) return;
    for (const AnimTransition& t : c->transitions) {
        bool any = t.from == "*";
        if (!any && t.from != current_) continue;
        if (any && t.to == current_) continue;
        if (!triggers_.count(t.trigger)) continue;
        triggers_.erase(t.trigger);
        Enter(t.to, t.blend);
        break;
    }
    const float dt = GetWorld().time.deltaTime;
    const AnimState* now = c->FindState(current_);
    const AnimState* before = c->FindState(previous_);
    // The clocks move in the same Update as the transition, so a new state is first posed one
    // frame in: with blend 0.15 and a frame of 1/60 s the weight starts near 0.11, not 0.
    stateTime_ += dt * (now ? now->speed : 1.0f);
    previousTime_ += dt * (before ? before->speed : 1.0f);
    blendElapsed_ += dt;
    settleElapsed_ += dt;
}

}  // namespace eng
