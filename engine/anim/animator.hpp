// Animation: an animator state machine read from content/anim/<name>.json, the clips
// it plays (keyframed tracks, see clip.hpp) and the simple animation player.
//
//   {"defaultState": "Idle",
//    "clips": [{"name": "Idle", "length": 1.0, "loop": true, "tracks": [...]}, ...],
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
//
// Posing: an animator binds its controller's tracks once, when it is created (or given
// a controller), under its rig (its own object unless `rig` names another); the rest
// pose is what those children held then. Once a frame, in phase Animation (after
// Update, routines and tweens, before AfterFrame), every enabled animator writes the
// local transforms of its bound children: the current state's clip at the state's
// time, cross-faded from the previous state's over the transition's blend; channels
// the clip leaves alone go back to rest. The animated object itself is never moved
// (game code owns it). A direct Play switches state at once and the limbs settle into
// the new pose over `playBlend` seconds. Animators are written in the order they were
// enabled, so one enabled later overrides an earlier one on the channels both pose.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/clip.hpp"
#include "engine/anim/pose.hpp"
#include "engine/data/asset_ref.hpp"
#include "engine/data/codec.hpp"
#include "engine/loop/world.hpp"

namespace eng {

struct BuildResult;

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
    // The same load a clip per step (see AssetRef), ahead of a build that names it.
    static std::unique_ptr<AssetLoadSteps> LoadAssetInSteps(World& world, const std::string& name);
    // Parses a controller document; problems are added for every fault found, and
    // nothing is returned unless the document is free of them.
    static std::shared_ptr<AnimatorController> Parse(const Json& doc, const std::string& file,
                                                     Problems& problems);
};

// A component whose pose is written in phase Animation.
class PosedComponent : public Component {
public:
    virtual void WritePose() = 0;
    void OnEnable() override;
    void OnDisable() override;
};

class Animator : public PosedComponent {
public:
    AssetRef<AnimatorController> controller;
    Ref<Transform> rig;       // whose children the tracks name; empty: this object
    float playBlend = 0.12f;  // seconds the limbs take to settle after a direct Play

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
    void WritePose() override;
    static void Reflect(TypeBuilder<Animator>& t) {
        t.Field("controller", &Animator::controller)
            .Field("rig", &Animator::rig)
            .Field("playBlend", &Animator::playBlend);
    }
    // The object whose children the tracks name.
    Transform& RigRoot() const;
    const PoseBinding& Pose() const { return pose_; }

private:
    void Bind();
    void Enter(const std::string& state, float blend);
    void EnterDefault();
    const AnimatorController* Usable(const std::string& what) const;
    std::set<std::string> triggers_;
    std::string current_, previous_;
    float stateTime_ = 0;
    float previousTime_ = 0;
    float blend_ = 0;  // length of the blend from the previous state
    float blendElapsed_ = 0;
    float settleElapsed_ = 1e9f;  // since the last direct Play (settled past playBlend)
    PoseBinding pose_;
    const AnimatorController* bound_ = nullptr;
};

// Plays one clip on an object and its children (the finish flag's wave): the clip named
// `clip` of the controller file `controller`, whose length and loop then apply. Without
// a controller it only keeps time over `length`. A track with the path "" moves the
// object itself. Stop leaves the pose where it stands (the finish turns the flag home
// with a tween).
class SimpleAnimation : public PosedComponent {
public:
    AssetRef<AnimatorController> controller;
    std::string clip;
    float length = 1;
    bool playOnCreate = true;
    bool loop = true;

    void Play();  // from the start of the clip
    void Stop();  // and rewinds
    bool IsPlaying() const { return playing_; }
    float Time() const { return time_; }  // within the clip
    const AnimClip* Clip() const { return clip_; }

    void OnCreate() override;
    void Update() override;
    void WritePose() override;
    static void Reflect(TypeBuilder<SimpleAnimation>& t) {
        t.Field("controller", &SimpleAnimation::controller)
            .Field("clip", &SimpleAnimation::clip)
            .Field("length", &SimpleAnimation::length)
            .Field("playOnCreate", &SimpleAnimation::playOnCreate)
            .Field("loop", &SimpleAnimation::loop);
    }

private:
    bool playing_ = false;
    bool dirty_ = false;  // time moved since the pose was last written
    float time_ = 0;
    const AnimClip* clip_ = nullptr;
    PoseBinding pose_;
};

// The animation-sampling phase: writes the pose of every enabled posed component once
// a frame, in the order they were enabled.
class AnimationPhase : public Service {
public:
    explicit AnimationPhase(World& world);
    ~AnimationPhase() override;
    void Add(PosedComponent* c);
    void Remove(PosedComponent* c);

private:
    void Run();
    World& world_;
    int hook_ = 0;
    std::vector<PosedComponent*> posed_;
};

// The level checks of a built scene's animators and simple animations: every track
// path must name an object under its rig (and not the animated object itself).
void CheckAnimationPaths(const BuildResult& built, Problems& problems);

void RegisterAnimTypes();

}  // namespace eng
