// World: the engine instance. It owns every scene object, the services (time, routines,
// scenes, stored settings, random numbers, haptics, resources, content) and runs the
// frame:
//   1. input                (phase Input)
//   2. scene loading and activation, resource loads
//   3. OnStart of components that have not started
//   4. fixed steps from the accumulator: PhysicsStep hooks, then phase FixedStep
//      (the trigger pass)
//   5. Update
//   6. routines and delayed calls
//   7. phase Tweens, then phase Animation (animators write their poses)
//   8. AfterFrame, then phase AfterFrame (particles, UI layout, audio)
//   9. deferred destruction (what died is on the dead list: freeing it costs what
//      died, not what lives)
//  10. phase Render, then stored settings are flushed if they changed
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event/event.hpp"
#include "engine/haptics/haptics.hpp"
#include "engine/loop/time.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/random/random.hpp"
#include "engine/resources/content.hpp"
#include "engine/routine/routine.hpp"

namespace eng {

class SceneManager;
class Resources;
struct BuildResult;
struct Scene;

// Objects committed in pieces whose OnCreate has yet to run (World::BeginCommit).
struct PendingCreates {
    std::vector<SceneObject*> order;  // the file order
    size_t next = 0;
};

enum class Phase { Input, FixedStep, Tweens, Animation, AfterFrame, Render, Count };

// A module that lives in the world (physics, tweens, input, UI, audio ...). Created on
// first use through World::Get<S>(); S must be constructible from World&.
class Service {
public:
    virtual ~Service() = default;
};

// One of the world's component lists (World::Listed): the live components of one type,
// in the order a walk of the object list would meet them (objects in list order, each
// one's components in the order they were added). Removed entries are left empty until
// the end of the frame, so that a destruction does not shift the list.
struct ComponentList {
    struct Entry {
        uint64_t object;     // the owner's place in the object list
        uint64_t component;  // the component's order of addition
        Component* c;        // null: removed
    };
    bool (*matches)(Component*) = nullptr;
    std::vector<Entry> entries;
    size_t holes = 0;
};

// The components of a list, as T*, skipping removed entries. Valid until the next
// component is added or the frame ends: copy what code that may add components walks.
template <class T>
class ListedRange {
public:
    class iterator {
    public:
        iterator(const ComponentList::Entry* p, const ComponentList::Entry* end)
            : p_(p), end_(end) {
            Skip();
        }
        T* operator*() const { return ComponentAs<T>(p_->c); }
        iterator& operator++() {
            ++p_;
            Skip();
            return *this;
        }
        bool operator!=(const iterator& o) const { return p_ != o.p_; }

    private:
        void Skip() {
            while (p_ != end_ && !p_->c) ++p_;
        }
        const ComponentList::Entry* p_;
        const ComponentList::Entry* end_;
    };
    explicit ListedRange(const ComponentList& list)
        : begin_(list.entries.data()), end_(list.entries.data() + list.entries.size()) {}
    iterator begin() const { return {begin_, end_}; }
    iterator end() const { return {end_, end_}; }

private:
    const ComponentList::Entry* begin_;
    const ComponentList::Entry* end_;
};

// The world's scene objects in list order (the order they were registered), skipping
// the places of freed ones: a death empties its place in constant time, and the places
// are closed up in bulk later. Each element is the object's owning pointer, never null.
// Valid until an object is registered or the frame's dead are freed, as a walk of the
// list itself would be.
class ObjectRange {
public:
    using Slot = std::unique_ptr<SceneObject>;
    class iterator {
    public:
        iterator(const Slot* p, const Slot* end) : p_(p), end_(end) { Skip(); }
        const Slot& operator*() const { return *p_; }
        iterator& operator++() {
            ++p_;
            Skip();
            return *this;
        }
        bool operator!=(const iterator& o) const { return p_ != o.p_; }
        bool operator==(const iterator& o) const { return p_ == o.p_; }

    private:
        void Skip() {
            while (p_ != end_ && !*p_) ++p_;
        }
        const Slot* p_;
        const Slot* end_;
    };
    ObjectRange(const std::vector<Slot>& slots, size_t holes)
        : begin_(slots.data()), end_(slots.data() + slots.size()), size_(slots.size() - holes) {}
    iterator begin() const { return {begin_, end_}; }
    iterator end() const { return {end_, end_}; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    const Slot* begin_;
    const Slot* end_;
    size_t size_;
};

struct WorldConfig {
    std::string dataDir;                    // empty: stored settings stay in memory
    std::vector<std::string> contentRoots;  // searched in order
    uint32_t seed = 0;
    bool seeded = false;
};

class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& Current();
    static World* TryCurrent();

    // --- the frame ----------------------------------------------------------
    void Frame(float realDeltaSeconds);
    // The same frame in three parts, for a platform that must not run it in one task of
    // its own (the web page's first frame, whose OnStarts are most of it):
    //   BeginFrame:  the clock, then steps 1 and 2;
    //   StartSome:   step 3, the OnStarts in the order Frame runs them, until `more` says
    //                stop after one of them; true when none is left for this frame;
    //   FinishFrame: what is left of step 3, then steps 4 to 10.
    // Nothing of the game may run between the parts: a caller's input is queued for the
    // next frame as always. A frame left open is finished before the next one begins.
    void BeginFrame(float realDeltaSeconds);
    bool StartSome(const std::function<bool()>& more);
    void FinishFrame();
    bool FrameOpen() const { return frameOpen_; }
    // Runs whole frames of `frameSeconds` until `seconds` of real time have passed.
    void Step(float seconds, float frameSeconds = 1.0f / 60.0f);
    int AddPhaseHook(Phase phase, std::function<void()> hook);
    void RemovePhaseHook(int id);

    // --- objects --------------------------------------------------------------
    SceneObject* CreateObject(std::string name);
    void Destroy(SceneObject* object);
    void Destroy(Component* component);
    // Destroys a scene object after `delay` seconds of game time.
    void DestroyAfter(SceneObject* object, float delay);
    void MarkPersistent(SceneObject* object);

    // Reuse of objects made and thrown away all the time (a pickup's effect, a one-shot
    // sound). An object marked with a key is, once it has died like any other (every
    // hook run, every Ref to it reading as gone), kept at the end of the frame instead of
    // freed, if it has no children and every component of it can be reset
    // (Component::ResetForReuse); at most a few per key.
    void KeepForReuse(SceneObject* object, const void* key);
    // A kept object of `key`, ready to be made again: alive under a liveness token of its
    // own (no old handle sees it), active, unregistered, its components reset and not yet
    // created, its key cleared. Nothing when none is kept. The caller sets its fields, then
    // calls Rejoin.
    std::unique_ptr<SceneObject> TakeRetired(const void* key);
    // Registers an object taken back, at the end of the object list as a new object is,
    // and runs its components' OnCreate (and OnEnable) as a commit of a built one does.
    SceneObject* Rejoin(std::unique_ptr<SceneObject> object);
    // Keeps an object built but never committed (BuildPrefab's) as if it had died under
    // `key`, so that the first use of the key takes it; false (and the object freed) when
    // it does not qualify as a dead one would not.
    bool KeepMadeAhead(std::unique_ptr<SceneObject> object, const void* key);
    size_t RetiredCount(const void* key) const;
    // Objects built by `make` (each a new SceneObject, never committed) and kept made ahead
    // under `key` until `count` of them are kept (at most as many as a key keeps); how many
    // it built: those kept already count.
    template <class Make>
    size_t MakeAhead(const void* key, size_t count, Make&& make) {
        size_t made = 0;
        for (size_t kept = RetiredCount(key); kept < count; ++kept) {
            if (!KeepMadeAhead(make(), key)) break;
            ++made;
        }
        return made;
    }

    template <class T>
    T* FindObjectOfType() const;
    template <class T>
    std::vector<T*> FindObjectsOfType() const;
    SceneObject* FindWithTag(std::string_view tag) const;
    // Every live component of type T (or of a type derived from it) on a registered
    // object, active or not, enabled or not, in object-list order: the same components,
    // in the same order, as a walk of Objects() would find. The list is made on the first
    // call (one walk) and kept up to date from then on as components are added and die,
    // so the callers that ask every frame (the main camera, the renderer's lights,
    // particle systems and mesh renderers) do not walk the objects.
    template <class T>
    ListedRange<T> Listed() {
        const size_t slot = static_cast<size_t>(TypeSlot<ComponentTypes, T>());
        if (slot >= lists_.size() || !lists_[slot])
            MakeList(slot, [](Component* c) { return ComponentAs<T>(c) != nullptr; });
        return ListedRange<T>(*lists_[slot]);
    }
    // What FindObjectOfType<T> finds (the first T on an object active in the hierarchy, in
    // object-list order), read from the kept list of T instead of a walk of every object:
    // for callers that ask each frame or on each pickup.
    template <class T>
    T* FirstListedActive() {
        for (T* t : Listed<T>())
            if (t->Owner().ActiveInHierarchy()) return t;
        return nullptr;
    }
    ObjectRange Objects() const { return ObjectRange(objects_, objectHoles_); }

    // Registers freshly built objects (a scene file or a prefab) and runs their
    // OnCreate in file order. Returns the roots.
    std::vector<SceneObject*> Commit(BuildResult&& built, Scene* scene, Transform* parent);
    // Commit in pieces, for a start-up that must not hold a page for long: BeginCommit
    // registers the objects as Commit does, and each CreateSome runs the OnCreate of the
    // next objects in file order (at least one object) until `more` says to stop; true once
    // every object has had its turn. The hooks run in exactly Commit's order. Nothing else
    // of the world may run in between (no frame): the scene is half made until the end.
    void BeginCommit(BuildResult&& built, Scene* scene, PendingCreates& pending);
    bool CreateSome(PendingCreates& pending, const std::function<bool()>& more);

    // --- application hooks, raised by the platform backend ------------------------
    void RaiseBackground(bool paused);
    void RaiseQuit();
    Event<bool> onBackground;
    Event<> onQuit;

    // An exit was asked for (the game failed to start, or the platform closed).
    void RequestExit(int code, std::string reason);
    bool ExitRequested() const { return exitRequested_; }
    int ExitCode() const { return exitCode_; }
    const std::string& ExitReason() const { return exitReason_; }

    // --- services --------------------------------------------------------------
    std::string dataDir;  // stored settings and the event log; empty: nothing on disk
    Time time;
    Scheduler routines{this};
    ContentStore content;
    Prefs prefs;
    Random random;
    Haptics haptics;
    SceneManager& Scenes() { return *scenes_; }
    Resources& GetResources() { return *resources_; }

    // Each service type has a small number (TypeSlot), so a lookup is an index into a
    // flat table, not a hash of the type.
    template <class S>
    S& Get() {
        if (S* s = Find<S>()) return *s;
        auto s = std::make_unique<S>(*this);
        S* raw = s.get();
        AddService(static_cast<size_t>(TypeSlot<ServiceTypes, S>()), std::move(s), raw);
        return *raw;
    }
    template <class S>
    S* Find() {
        const size_t slot = static_cast<size_t>(TypeSlot<ServiceTypes, S>());
        return slot < serviceSlots_.size() ? static_cast<S*>(serviceSlots_[slot]) : nullptr;
    }

    // Told of changes to watched transforms (the physics service).
    TransformWatcher* transformWatcher = nullptr;

    // --- used by SceneObject/Component -------------------------------------------
    void OnComponentAdded(Component* c);
    void OnActivated(SceneObject* o);
    void OnDeactivated(SceneObject* o);
    void OnComponentEnabledChanged(Component* c);
    // Calls a hook, logging an exception with the object's name instead of letting it
    // through: one failing component does not stop the frame.
    void SafeCall(Component* c, const char* hook, void (Component::*fn)());

    void DestroyImmediate(SceneObject* object);

private:
    static void RefreshRunnable(Component* c);
    void RunCreate(Component* c);
    // Commit's halves: the objects registered, their order written to `order`; then the
    // OnCreate of an object's components.
    std::vector<SceneObject*> RegisterBuilt(BuildResult& built, Scene* scene, Transform* parent,
                                            std::vector<SceneObject*>& order);
    void CreateComponents(SceneObject* o);
    void QueueStart(Component* c);
    // Until every pending OnStart of this frame has run (true), or `more` (when given)
    // says stop after one (false); the next call goes on where this one stopped.
    bool RunPendingStarts(const std::function<bool()>* more = nullptr);
    void KeepHookRoom();
    void OpenFrame(float realDeltaSeconds);
    void CloseFrame();
    // This world is the current one while a part of its frame runs; the one before (or this
    // one, when there was none) after.
    struct AsCurrent {
        explicit AsCurrent(World* world) : world(world), saved(current_) { current_ = world; }
        ~AsCurrent() { current_ = saved ? saved : world; }
        AsCurrent(const AsCurrent&) = delete;
        AsCurrent& operator=(const AsCurrent&) = delete;
        World* world;
        World* saved;
    };
    void RunFixedSteps();
    void ProcessDestroyQueue();
    void RunPhase(Phase p);
    void ReleaseDead();
    bool Retire(std::unique_ptr<SceneObject>& object);
    void MakeList(size_t slot, bool (*matches)(Component*));
    void ListAdd(Component* c);
    void ListRemove(Component* c);
    void Register(std::unique_ptr<SceneObject> o);
    void AddService(size_t slot, std::unique_ptr<Service> s, Service* raw);

    static World* current_;
    World* previous_ = nullptr;

    // The object list; a freed object leaves an empty place (objectHoles_ of them) until
    // the places are closed up (see ReleaseDead).
    std::vector<std::unique_ptr<SceneObject>> objects_;
    size_t objectHoles_ = 0;
    std::vector<std::unique_ptr<SceneObject>> freeing_;  // kept storage
    struct Retired {
        const void* key;
        std::unique_ptr<SceneObject> object;
    };
    std::vector<Retired> retired_;  // dead objects kept for reuse
    std::vector<Component*> pendingStart_, startBatch_;
    size_t startAt_ = 0;  // the next of startBatch_ to start
    int startRound_ = 0;  // the batches started this frame
    bool frameOpen_ = false;
    bool startsDone_ = false;  // step 3 of the open frame is over
    std::vector<Component*> updaters_, afterFrame_, physicsStep_;
    std::vector<SceneObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    // Storage kept between frames so that destruction allocates nothing once warm: the
    // queues being worked through, and the subtrees being destroyed or the objects being
    // committed (one per nesting level, as OnDestroy may destroy more and OnCreate commit
    // more; a deque keeps each level's place).
    std::vector<SceneObject*> destroying_;
    std::vector<Component*> componentsDestroying_;
    std::deque<std::vector<SceneObject*>> subtrees_;
    size_t subtreeDepth_ = 0;
    // The dead list: objects that died and owners of components that died since the
    // last ReleaseDead, and the hooks the dead components had.
    std::vector<SceneObject*> deadObjects_;
    std::vector<SceneObject*> deadComponentOwners_;
    uint32_t deadHooks_ = 0;
    bool anyDead_ = false;
    double accumulator_ = 0;

    struct PhaseHook {
        int id;
        Phase phase;
        std::function<void()> fn;
    };
    std::vector<PhaseHook> phaseHooks_;
    int nextHookId_ = 1;

    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<Resources> resources_;
    // Services in order of creation (destroyed in reverse), and by slot.
    std::vector<std::pair<size_t, std::unique_ptr<Service>>> services_;
    std::vector<Service*> serviceSlots_;
    // Component lists by TypeSlot (null: nobody asked), and the ones made.
    std::vector<std::unique_ptr<ComponentList>> lists_;
    std::vector<ComponentList*> madeLists_;
    uint64_t nextObjectSerial_ = 0;

    bool exitRequested_ = false;
    int exitCode_ = 0;
    std::string exitReason_;
};

template <class T>
T* World::FindObjectOfType() const {
    for (auto& o : objects_) {
        if (!o || !o->ActiveInHierarchy()) continue;
        if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType() const {
    std::vector<T*> out;
    for (auto& o : objects_) {
        if (!o || !o->ActiveInHierarchy()) continue;
        for (auto& c : o->Components())
            if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
    }
    return out;
}

// Shorthands for the current world's game time.
namespace GameTime {
inline float Delta() { return World::Current().time.deltaTime; }
inline float UnscaledDelta() { return World::Current().time.unscaledDeltaTime; }
inline double Now() { return World::Current().time.time; }
inline float Scale() { return World::Current().time.timeScale; }
inline void SetScale(float s) { World::Current().time.timeScale = s; }
inline uint64_t FrameCount() { return World::Current().time.frameCount; }
}  // namespace GameTime

}  // namespace eng
