// Animation: an animator state machine read from content/anim/<name>.json, and the
// simple animation player. The state machine only keeps time and state (what is
// playing, since when, blending from what); the renderer poses the procedural models
// from it.
//
//   {"defaultState": "Idle",
//    "clips": [{"name": "Idle", "length": 1.0, "loop": true}, ...],
//    "states": [{"name": "Idle", "clip": "Idle", "speed": 1}, ...],
//    "triggers": ["Idle", "Running", ...],
//    "transitions": [{"from": "*", "to": "Running", "trigger": "Running", "blend": 0.15}, ...]}
//
// "from": "*" is a transition from any state. A trigger stays set until a transition
// consumes it (or it is reset); transitions are evaluated in each Update, in file
// order, and at most one is taken per Update. An any-state transition into the state
// that is already current is not taken (its trigger stays set); a transition from a
// named state into itself is, and restarts the state. Play jumps to a state at once
// and leaves the triggers as they are. "defaultState" may be left out (the first
// state), "loop" (true), "speed" (1) and "blend" (0.1) too.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/data/asset_ref.hpp"
#include "engine/data/codec.hpp"

namespace eng {

struct AnimClip {
    std::string name;
    float length = 1;
    bool loop = true;
};

struct AnimState {
    std::string name;
    std::string clip;
    float speed = 1;
};

struct AnimTransition {
    std::string from;  // "*" for any state
    std::string to;
    std::string trigger;
    float blend = 0.1f;
};

class AnimatorController {
public:
    std::string name;
    std::string defaultState;
    std::vector<AnimClip> clips;
    std::vector<AnimState> states;
    std::vector<std::string> triggers;
    std::vector<AnimTransition> transitions;

    const AnimState* FindState(const std::string& n) const;
    const AnimClip* FindClip(const std::string& n) const;
    bool HasTrigger(const std::string& n) const;

    // content/anim/<name>.json, read once per world. On failure returns nothing and
    // `error` holds every problem of the file, one `file: json/path: message` a line.
    static std::shared_ptr<const AnimatorController> LoadAsset(World& world,
                                                               const std::string& name,
                                                               std::string& error);
    // Parses a controller document; problems are added for every fault found, and
    // nothing is returned unless the document is free of them.
    static std::shared_ptr<AnimatorController> Parse(const Json& doc, const std::string& file,
                                                     Problems& problems);
};

class Animator : public Component {
public:
    AssetRef<AnimatorController> controller;

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const { return triggers_.count(name) > 0; }
    // Jumps to a state at once, without a transition; only layer 0 exists.
    void Play(const std::string& state, int layer = 0);
    const std::string& CurrentState() const { return current_; }
    const std::string& PreviousState() const { return previous_; }
    float StateTime() const { return stateTime_; }
    float BlendWeight() const;  // 1 once the blend from the previous state is over
    const AnimatorController* Controller() const { return controller.Get(); }

    // For the renderer: the clips of the current and the previous state, and the
    // previous state's own time (it keeps running while it is blended out).
    const AnimClip* CurrentClip() const;
    const AnimClip* PreviousClip() const;
    float PreviousStateTime() const { return previousTime_; }
    // Sets the controller from code and starts over in its default state.
    void SetController(std::shared_ptr<const AnimatorController> asset);

    void OnCreate() override;
    void OnStart() override;
    void Update() override;
    static void Reflect(TypeBuilder<Animator>& t) { t.Field("controller", &Animator::controller); }

private:
    void Enter(const std::string& state, float blend);
    void EnterDefault();
    const AnimatorController* Usable(const std::string& what) const;
    std::set<std::string> triggers_;
    std::string current_, previous_;
    float stateTime_ = 0;
    float previousTime_ = 0;
    float blend_ = 0;  // length of the blend from the previous state
    float blendElapsed_ = 0;
};

// Plays one clip on an object (the finish flag's wave); the renderer reads it.
class SimpleAnimation : public Component {
public:
    std::string clip;
    float length = 1;
    bool playOnCreate = true;
    bool loop = true;

    void Play();  // from the start of the clip
    void Stop();  // and rewinds
    bool IsPlaying() const { return playing_; }
    float Time() const { return time_; }  // within the clip

    void OnCreate() override;
    void Update() override;
    static void Reflect(TypeBuilder<SimpleAnimation>& t) {
        t.Field("clip", &SimpleAnimation::clip)
            .Field("length", &SimpleAnimation::length)
            .Field("playOnCreate", &SimpleAnimation::playOnCreate)
            .Field("loop", &SimpleAnimation::loop);
    }

private:
    bool playing_ = false;
    float time_ = 0;
};

void RegisterAnimTypes();

}  // namespace eng
