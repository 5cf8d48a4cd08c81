/*
 * Gives a component its runtime behaviour by passing requests to its owner object and that
 * object's world. Enabling notifies the world, routines run in the world's scheduler with the
 * component as owner, and calls by name go through the type registry. A delayed call joins the
 * last two: a routine waits, then looks the method up.
 */
#include "engine/object/component.hpp"

#include "engine/data/registry.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"

namespace eng {

Transform& Component::GetTransform() const { return owner_->GetTransform(); }
const std::string& Component::Name() const { return owner_->Name(); }
World& Component::GetWorld() const { return owner_->GetWorld(); }

bool Component::IsActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored before the world is told, so that Enabled() already gives the new value during the
    // callback.
    enabled_ = enabled;
    SceneObject::TreeChanged();
    if (owner_) owner_->GetWorld().OnComponentEnabledChanged(this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!owner_ || !owner_->ActiveInHierarchy() || destroyRequested_ ||
        owner_->DestroyRequested()) {
        Log::Warning(Name() + ": a routine cannot start on an inactive or destroyed object");
        return {};
    }
    return owner_->GetWorld().routines.Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle& handle) {
    if (auto r = handle.Lock()) owner_->GetWorld().routines.Stop(r);
    handle.Reset();
}

void Component::StopAllRoutines() { owner_->GetWorld().routines.StopAll(this); }

namespace {
// Takes the name by value, so the text lives in the coroutine frame across the wait; a string_view
// could dangle by then.
Routine InvokeAfter(Component* self, std::string method, float delay) {
    co_await Seconds{delay};
    if (!self->CallMethod(method))
        Log::Error(self->Name() + ": no method named " + method + " to invoke");
}
}  // namespace

void Component::Invoke(std::string_view method, float delay) {
    StartRoutine(InvokeAfter(this, std::string(method), delay));
}

bool Component::CallMethod(std::string_view method) {
    // typeid(*this) gives the concrete class, so a derived class's methods are found through a
    // base pointer.
    const ClassInfo* info = TypeRegistry::Global().Find(std::type_index(typeid(*this)));
    if (!info) return false;
    const MethodInfo* m = info->FindMethod(method);
    if (!m) return false;
    m->call(this);
    return true;
}

std::string_view Component::TypeName() const {
    const ClassInfo* info = TypeRegistry::Global().Find(std::type_index(typeid(*this)));
    return info ? std::string_view(info->name) : std::string_view();
}

}  // namespace eng
