// Component: a behaviour attached to a scene object. The world calls its hooks at fixed
// points of the frame:
//   OnCreate     once, inside Instantiate/AddComponent (or on first activation when the
//                object is created inactive);
//   OnStart      once, before the first Update (also for components created mid-frame);
//   PhysicsStep  each fixed step (0.02 s of game time);
//   Update       each frame while active and enabled;
//   AfterFrame   each frame after every Update, routine and tween;
//   OnEnable / OnDisable   when it becomes active-and-enabled or stops being so;
//   OnDestroy    at the end of the frame in which it (or its object) was destroyed;
//   OnTriggerEnter/Stay/Exit   trigger reports of the physics pass;
//   OnBackground(paused) / OnQuit   the application hooks.
// Only the hooks a class overrides are dispatched (the mask is worked out at compile
// time), so an object without an Update costs nothing per frame.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/object/life.hpp"
#include "engine/object/type_card.hpp"
#include "engine/routine/routine.hpp"

namespace eng {

class SceneObject;
class Transform;
class Collider;
class World;

enum HookBits : uint32_t {
    HOOK_UPDATE = 1u << 0,
    HOOK_AFTER_FRAME = 1u << 1,
    HOOK_PHYSICS_STEP = 1u << 2,
    HOOK_TRIGGERS = 1u << 3,
    HOOK_START = 1u << 4,
    HOOK_APP = 1u << 5,
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    SceneObject& Owner() const { return *owner_; }
    Transform& GetTransform() const;
    const std::string& Name() const;  // the owner's name
    World& GetWorld() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Timed routines owned by this component; they stop when its object is destroyed
    // or deactivated. The routine's first step runs inside StartRoutine.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();
    // Calls the method registered under `method` (see TypeBuilder::Method) after
    // `delay` seconds of game time, in a routine owned by this component.
    void Invoke(std::string_view method, float delay);
    // Calls a registered method by name now; false when there is none.
    bool CallMethod(std::string_view method);

    // Hooks.
    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void Update() {}
    virtual void PhysicsStep() {}
    virtual void AfterFrame() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnBackground(bool /*paused*/) {}
    virtual void OnQuit() {}

    // Called on a dead component whose object the world keeps for reuse: puts back the
    // state of a component just constructed (what the class keeps of its own: particles,
    // clocks, playbacks; the world resets its hooks and flags, the reuser the fields).
    // False (the default): this kind of component cannot be reused, and its object is
    // freed as usual.
    virtual bool ResetForReuse() { return false; }
    // Runtime name of the concrete class as registered ("Player"); empty if unregistered.
    std::string_view TypeName() const;

private:
    friend class World;
    friend class SceneObject;
    template <class T>
    friend T* ComponentAs(Component* c);
    SceneObject* owner_ = nullptr;
    TypeCard* card_ = nullptr;  // set when it is added to an object
    uint64_t serial_ = 0;       // order of addition, process-wide (the world's lists keep it)
    uint32_t hooks_ = 0;
    uint8_t lists_ = 0;  // how many of the world's component lists hold it
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool enabledNotified_ = false;  // OnEnable delivered and not yet undone
    bool destroyRequested_ = false;
    // Alive, enabled and active in the hierarchy, kept up to date by the world on every
    // change of the three, so that the per-frame loops read one flag.
    bool runnable_ = false;
};

template <class T>
T* ComponentAs(Component* c) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, Component>) {
        return c;
    } else {
        if (!c) return nullptr;
        const int slot = TypeSlot<ComponentTypes, U>();
        if (!c->card_ || slot >= TypeCard::SLOTS) return dynamic_cast<T*>(c);
        const int64_t answer = c->card_->Answer(slot);
        if (answer == TypeCard::NOT_THIS) return nullptr;
        if (answer != TypeCard::UNKNOWN)
            return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + answer);
        T* t = dynamic_cast<T*>(c);
        c->card_->Learn(
            slot, t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : TypeCard::NOT_THIS);
        return t;
    }
}

template <class T>
constexpr uint32_t HookMaskOf() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>)
        m |= HOOK_UPDATE;
    if constexpr (!std::is_same_v<decltype(&T::AfterFrame), decltype(&Component::AfterFrame)>)
        m |= HOOK_AFTER_FRAME;
    if constexpr (!std::is_same_v<decltype(&T::PhysicsStep), decltype(&Component::PhysicsStep)>)
        m |= HOOK_PHYSICS_STEP;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter),
                                  decltype(&Component::OnTriggerEnter)> ||
                  !std::is_same_v<decltype(&T::OnTriggerStay),
                                  decltype(&Component::OnTriggerStay)> ||
                  !std::is_same_v<decltype(&T::OnTriggerExit), decltype(&Component::OnTriggerExit)>)
        m |= HOOK_TRIGGERS;
    if constexpr (!std::is_same_v<decltype(&T::OnStart), decltype(&Component::OnStart)>)
        m |= HOOK_START;
    if constexpr (!std::is_same_v<decltype(&T::OnBackground), decltype(&Component::OnBackground)> ||
                  !std::is_same_v<decltype(&T::OnQuit), decltype(&Component::OnQuit)>)
        m |= HOOK_APP;
    return m;
}

}  // namespace eng
