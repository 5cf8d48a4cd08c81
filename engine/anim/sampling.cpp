/*
 * Drives pose writing: enabled components join the world's AnimationPhase, whose hook calls
 * WritePose on them in the order they joined. Separately, CheckAnimationPaths goes through a build
 * result and reports clips and track paths that do not resolve.
 */
#include <algorithm>
#include <set>
#include <utility>

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/object/scene_object.hpp"

namespace eng {

void PosedComponent::OnEnable() { GetWorld().Get<AnimationPhase>().Add(this); }

void PosedComponent::OnDisable() {
    // Find may return null, in which case there is no list to leave.
    if (auto* phase = GetWorld().Find<AnimationPhase>()) phase->Remove(this);
}

AnimationPhase::AnimationPhase(World& world) : world_(world) {
    // The hook captures `this`, so the destructor has to remove it.
    hook_ = world_.AddPhaseHook(Phase::Animation, [this] { Run(); });
}

AnimationPhase::~AnimationPhase() { world_.RemovePhaseHook(hook_); }

void AnimationPhase::Add(PosedComponent* c) {
    // A second entry would write the same pose twice a frame.
    if (std::find(posed_.begin(), posed_.end(), c) == posed_.end()) posed_.push_back(c);
}

void AnimationPhase::Remove(PosedComponent* c) { std::erase(posed_, c); }

void AnimationPhase::Run() {
    // Indexing stays valid if a WritePose call leads to an Add that grows the vector.
    for (size_t i = 0; i < posed_.size(); ++i) {
        PosedComponent* c = posed_[i];
        // Caught per component, so one failing pose does not stop the rest.
        try {
            c->WritePose();
        } catch (const std::exception& e) {
            Log::Error(c->Name() + " (" + std::string(c->TypeName()) + ") pose: " + e.what());
        }
    }
}

void CheckAnimationPaths(const BuildResult& built, Problems& problems) {
    // One report per controller and rig, however many animators share them.
    std::set<std::pair<const AnimatorController*, const Transform*>> seen;
    auto check = [&](const AnimatorController* c, const Transform& root, const SceneObject& owner,
                     const char* component, bool rootAllowed) {
        if (!c || !seen.insert({c, &root}).second) return;
        CheckTrackPaths(root, c->clips, rootAllowed, "anim/" + c->name + ".json", built.file,
                        built.PathOf(owner) + "/components/" + component, problems);
    };
    for (const Animator* a : built.ComponentsOfType<Animator>())
        check(a->Controller(), a->RigRoot(), a->Owner(), "Animator", false);
    for (const SimpleAnimation* s : built.ComponentsOfType<SimpleAnimation>()) {
        const AnimatorController* c = s->controller.Get();
        if (!c) continue;
        // Checked outside `check`, whose `seen` set would drop a second component that shares
        // controller and transform but names another clip.
        if (!c->FindClip(s->clip))
            problems.Add(built.file, built.PathOf(s->Owner()) + "/components/SimpleAnimation/clip",
                         "controller \"" + c->name + "\" has no clip \"" + s->clip + "\"");
        check(c, s->GetTransform(), s->Owner(), "SimpleAnimation", true);
    }
}

}  // namespace eng
